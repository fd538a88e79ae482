#include "src/save/edits.h"

#include <string>

#include "src/save/json_members.h"
#include "src/save/numbers.h"

namespace korvane::save {

EditKind editKindOf(JsonRef opened, JsonRef edited, JsonRef stored) {
  if (sameValue(opened, edited) && sameOrder(opened, edited)) return EditKind::None;
  if (isDocument(opened) && isDocument(edited) && isDocument(stored)) {
    return membersInOrder(opened, edited) ? EditKind::Members : EditKind::Reordered;
  }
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

namespace {

// Whether the server appends a new field named `next` after one named `added` when one update sets
// both: it adds them in the order of their names. Names of digits alone are not counted on: a
// server may order those by their numbers.
bool appendedAfter(std::string_view added, std::string_view next) {
  return !allDigits(added) && !allDigits(next) && added < next;
}

}  // namespace

bool membersInOrder(JsonRef opened, JsonRef edited) {
  MemberIndex openedMembers(opened), editedMembers(edited);
  auto next = opened.begin();  // the opened members the edit kept, in their order
  std::string_view added;
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    if (!openedMembers.contains(it.key())) {
      if (added.data() && !appendedAfter(added, it.key())) return false;
      added = it.key();
      continue;
    }
    // A kept member after an added one: the added one would land after it.
    if (added.data()) return false;
    while (next != opened.end() && !editedMembers.contains(next.key())) ++next;
    if (next == opened.end() || next.key() != it.key()) return false;
    ++next;
  }
  return true;
}

bool sameOrder(JsonRef a, JsonRef b) {
  if (isDocument(a) && isDocument(b)) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !sameOrder(*x, *y)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array() && a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameOrder(a[i], b[i])) return false;
    }
  }
  return true;
}

Json inOrderOf(JsonRef edited, JsonRef stored) {
  if (isDocument(edited) && isDocument(stored)) {
    MemberIndex storedMembers(stored);
    Json out = Json::object();
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      JsonPtr s = storedMembers.find(it.key());
      // Not the same value after all: it stays as stored.
      if (!s) return stored.toJson();
      appendMember(out, std::string(it.key()), inOrderOf(*it, *s));
    }
    return out;
  }
  if (edited.is_array() && stored.is_array() && edited.size() == stored.size()) {
    Json out = Json::array();
    for (size_t i = 0; i < edited.size(); ++i) out.push_back(inOrderOf(edited[i], stored[i]));
    return out;
  }
  return stored.toJson();
}

}  // namespace korvane::save
