// The guards of a save: the update applies only while every stored value it changes or rebuilds
// is still the one the user opened, so a change another client made meanwhile is never
// overwritten, and one made to anything else is left as that client left it.
#pragma once

#include <string>
#include <vector>

#include "src/save/json_members.h"
#include "src/save/values.h"

namespace korvane::save {

// Adds to `guards` that the value at `path` is still `stored` (canonical Extended JSON) and
// nothing else: not an array that holds it ($eq alone takes one), not the same number in another
// type ($eq takes 5, 5.0 and Int64 5 for one another, inside documents and arrays too), not a
// document with its members in another order. `path`'s parents are guarded by guardParents.
void guardValue(Json& guards, const std::string& path, const Json& stored);

// Adds to `guards` that `path`, where the update adds a member, holds none.
void guardAbsent(Json& guards, const std::string& path);

// Adds to `guards` that every parent of each dotted path in `paths` is still a document: an
// update cannot set a member inside a value, and a path through an array reaches its elements'
// members instead.
void guardParents(Json& guards, const std::vector<std::string>& paths);

// A value of megabytes set in place of another cannot have both in one statement, nor can one
// of so many numbers that their typed guards would not fit: the largest values' guards are
// loosened to "still there" (those inside them dropped) until the statement fits. Such a value
// was compared with the stored document read just before (stillAsOpened), so only a change made
// between that read and the update goes unseen.
void fitStatement(const Json& set, const Json& unset, Json& guards);

// Whether the member at the dotted `path` of the indexed `doc` stands in a document (the top level
// always does): a plan sets or unsets members of documents only, and a path through anything else
// reaches nothing of the document it meant.
bool parentIsDocument(PathIndex& doc, const std::string& path);

// Whether the stored document read just now (`shown` in the client form, `storedExact` in
// canonical Extended JSON) still holds at each of `paths` what the user opened (`opened`, and
// `openedExact` as read when the panel opened, when known); a member absent from both counts as
// the same, but the document that holds it must still be one.
bool stillAsOpened(const std::vector<std::string>& paths, const Json& opened, const Json& shown,
                   const Json* openedExact, const Json* storedExact);

}  // namespace korvane::save
