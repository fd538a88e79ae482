// What Save sends for an edited document: only the members the user changed, so every value
// they did not touch keeps its stored BSON type (Int64, Decimal128, binary, NaN, ...).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "src/save/json_text.h"

namespace korvane::save {

// Why a save was refused when the stored document no longer holds what was opened. The panel
// keeps the old text, so the way to the document as it is now is part of it.
inline constexpr const char* kChangedOnServer =
    "Save failed: the document was changed on the server since it was opened; run the query "
    "again to edit it as it is now";

struct SavePlan {
  // Not empty: nothing may be sent, and this is the status text saying why.
  std::string error;
  // {"$set":{...},"$unset":{...}} in canonical Extended JSON; empty when nothing changed.
  std::string update;
  // For every path the update sets or unsets, the condition that it still holds the very value
  // the user opened (guards.h: its type, no array holding it, numbers inside it typed by
  // their own paths), or {"$exists":false} for a member the user added, and that the documents
  // holding it are still documents, as one object.
  // Where they would make the statement larger than the server takes, a value's checks are given
  // up by steps (guards.h, ValueGuards::write), and {"$exists":true} is left only where its $eq
  // beside its new value cannot fit: the stored document read just before stands in for them.
  std::string guards;
  // The text orders the top-level members otherwise than the stored document will: an update
  // cannot move a member of the top level, and the server appends new ones at its end.
  bool topLevelOrderDiffers = false;
};

// The opened document and the editor's text, each read once for both steps of a save: what
// can be told without the server first, then the plan against the stored document.
struct SaveDraft {
  // Not empty: the text cannot be saved (unreadable JSON, a changed _id), and why.
  std::string error;
  struct Parsed;
  std::shared_ptr<const Parsed> parsed;
};
SaveDraft draftDocumentSave(const std::string& openedText, const std::string& editedText);

// The update that turns the opened document into the edited one.
//  - openedText: the document as the panel opened it (client JSON form, with _id);
//  - editedText: the editor's text (without _id, or with the unchanged one);
//  - storedShown / storedExact: the stored document read just now, in the client form and in
//    canonical Extended JSON; nullopt when it could not be read (then the opened text stands in);
//  - openedExact: the stored document in canonical Extended JSON as read when it was opened,
//    when known.
// A changed leaf inside nested documents is set by its dotted path, a nested document whose members
// would not stand in the edited order after that (membersInOrder) whole; an array edited in place,
// its length kept, at its changed elements' paths (an element edited where it stood, array or
// document, at its own changed parts' paths) when that is smaller; a changed array of another
// length (or a document whose keys cannot be a path) is sent whole, rebuilt from the stored value
// with only the changed elements replaced (placement.h: a value moved, renamed, reordered or
// wrapped keeps its stored form, an element edited where it stood its position's kind). A changed
// number keeps the stored kind where it can (Int64, Int32, Double, Decimal128); bytes edited in a
// stored binary stay binary. Removed members are unset. Where the update sets, rebuilds or unsets,
// the stored document must still hold what was opened (in canonical Extended JSON against
// openedExact when known, else in both forms), else the plan is refused; elsewhere another
// client's changes are left as they are.
// The stored texts are read where they are, not copied: they must outlive the call.
SavePlan planDocumentSave(const std::string& openedText, const std::string& editedText,
                          std::optional<std::string_view> storedShown,
                          std::optional<std::string_view> storedExact,
                          std::optional<std::string_view> openedExact = std::nullopt);
// The same from a draft (whose error, if any, it answers).
SavePlan planDocumentSave(const SaveDraft& draft, std::optional<std::string_view> storedShown,
                          std::optional<std::string_view> storedExact,
                          std::optional<std::string_view> openedExact = std::nullopt);

// The filter Save's update uses: the document's _id filter and the plan's guards together, so
// the update changes nothing once another client has changed what it would overwrite.
std::string guardedFilter(const std::string& idFilter, const SavePlan& plan);

}  // namespace korvane::save
