// The guards of a save: the update applies only while every stored value it changes or rebuilds
// is still the one the user opened, so a change another client made meanwhile is never
// overwritten, and one made to anything else is left as that client left it.
#pragma once

#include <string>
#include <vector>

#include "src/workspace/save_values.h"

namespace korvane::save {

// Adds to `guards` that the value at `path` is still `stored` (canonical Extended JSON), type
// included, and so is every number inside it by its own path ($eq alone takes 5, 5.0 and Int64 5
// for one another).
void guardValue(Json& guards, const std::string& path, const Json& stored);

// A value of megabytes set in place of another cannot have both in one statement: the largest
// guards are loosened to "still there" until the statement fits. Such a value was compared with
// the stored document read just before (stillAsOpened), so only a change made between that
// read and the update goes unseen.
void fitStatement(const Json& set, const Json& unset, Json& guards);

// Whether the stored document read just now (`shown` in the client form, `storedExact` in
// canonical Extended JSON) still holds at each of `paths` what the user opened (`opened`, and
// `openedExact` as read when the panel opened, when known); a member absent from both counts as
// the same.
bool stillAsOpened(const std::vector<std::string>& paths, const Json& opened, const Json& shown,
                   const Json* openedExact, const Json* storedExact);

}  // namespace korvane::save
