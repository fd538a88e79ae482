// What Save sends for an edited document: only the members the user changed, so every value
// they did not touch keeps its stored BSON type (Int64, Decimal128, binary, NaN, ...).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvane {

struct SavePlan {
  // Not empty: nothing may be sent, and this is the status text saying why.
  std::string error;
  // {"$set":{...},"$unset":{...}} in canonical Extended JSON; empty when nothing changed.
  std::string update;
  // For every path the update sets or unsets, the condition that it still holds the value the
  // user opened ({"$eq":...,"$type":...}, numbers inside it typed by their own paths, or
  // {"$exists":false} for a member the user added), as one object.
  // Where a value and the one it replaces are too large for one statement (megabytes each),
  // its guard is {"$exists":true}: the stored document read just before stands in for it.
  std::string guards;
};

// `text` read into the JSON model by the fast reader, exactly as the general JSON reader reads
// it (member order, a repeated name's first place and last value, unsigned numbers without a
// sign); nullopt where the fast reader refuses a text or leaves it to the general reader (\u
// escapes, -0), which then decides.
std::optional<nlohmann::ordered_json> readJsonFast(const std::string& text);

// `value` written byte for byte as its compact dump (dump(-1, ' ', false, replace)) writes it,
// but with texts of valid UTF-8 escaped many bytes at a time: the dump escapes a byte at a time,
// a tenth of the CPU of a Save of a value of megabytes.
std::string writeJsonFast(const nlohmann::ordered_json& value);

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
//    when known: any other exact form now (a type changed, which the client form may not show)
//    refuses the plan.
// A changed leaf inside nested documents is set by its dotted path; a changed array (or a
// document whose keys cannot be a path) is sent whole, rebuilt from the stored value with only
// the changed elements replaced. A changed number keeps the stored kind where it can (Int64,
// Int32, Double, Decimal128); bytes edited in a stored binary stay binary. Removed members are
// unset. The stored document must still be the opened one, else the plan is refused.
SavePlan planDocumentSave(const std::string& openedText, const std::string& editedText,
                          const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact = std::nullopt);
// The same from a draft (whose error, if any, it answers).
SavePlan planDocumentSave(const SaveDraft& draft, const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact = std::nullopt);

// The filter Save's update uses: the document's _id filter and the plan's guards together, so
// the update changes nothing once another client has changed what it would overwrite.
std::string guardedFilter(const std::string& idFilter, const SavePlan& plan);

}  // namespace korvane
