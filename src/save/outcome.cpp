#include "src/save/outcome.h"

#include <optional>

#include "platform/mongo/json_model.h"
#include "platform/mongo/mongo_texts.h"
#include "src/save/guards.h"
#include "src/save/json_members.h"
#include "src/save/json_text.h"
#include "src/save/values.h"

namespace korvane::save {

bool storedHoldsUpdate(const std::string& update, const std::string& storedExact) {
  const Json parsed = save::readJson(update);
  const Json stored = save::readJson(storedExact);
  if (!parsed.is_object() || !stored.is_object()) return false;
  save::PathIndex storedPaths(stored);
  if (auto set = parsed.find("$set"); set != parsed.end()) {
    // The values as the stored document is written (libbson's canonical form), so that each
    // compares with what is stored byte for byte: 2.0 and "2" name the same double.
    std::optional<platform::StoredDocument> written =
        platform::mongo_stored_from_extended_json("[" + platform::writeJsonFast(*set) + "]");
    if (!written || !written->found) return false;
    const Json values = save::readJson(written->exact);
    if (!values.is_object() || values.size() != set->size()) return false;
    for (auto it = values.begin(); it != values.end(); ++it) {
      JsonPtr now = storedPaths.at(it.key());
      if (!now || !equalAsModel(*now, *it)) return false;
    }
  }
  if (auto unset = parsed.find("$unset"); unset != parsed.end()) {
    for (auto it = unset->begin(); it != unset->end(); ++it) {
      // Unset inside a document that is one no more: the member went with it, not by this update.
      if (storedPaths.at(it.key()) || !save::parentIsDocument(storedPaths, it.key())) return false;
    }
  }
  return true;
}

}  // namespace korvane::save
