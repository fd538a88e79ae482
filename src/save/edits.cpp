#include "src/save/edits.h"

#include "src/save/numbers.h"

namespace korvane::save {

EditKind editKindOf(const Json& opened, const Json& edited, const Json& stored) {
  if (sameValue(opened, edited)) return EditKind::None;
  if (isDocument(opened) && isDocument(edited) && isDocument(stored)) return EditKind::Members;
  if (opened.is_array() && edited.is_array() && stored.is_array() &&
      opened.size() == stored.size()) {
    return EditKind::Elements;
  }
  // A number or text edited where it stood keeps its stored kind; so do the bytes of a binary
  // shown as an array.
  const bool bytes = isPlainBinary(&stored) && opened.is_array();
  const bool openedHolds = opened.is_array() || isDocument(opened);
  const bool editedHolds = edited.is_array() || isDocument(edited);
  if (bytes ? readsAsBytes(edited)
            : openedHolds == editedHolds && opened.is_array() == edited.is_array()) {
    return EditKind::InPlace;
  }
  // Replaced by a value of another kind, or wrapped in a new document or array.
  return EditKind::Replaced;
}

}  // namespace korvane::save
