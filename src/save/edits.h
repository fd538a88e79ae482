// How an edited value stands to the one opened where it stands, decided once where a walk over the
// edit meets the two, and the walk over the members of a document edited in place with each
// member's position among its siblings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "src/save/json_members.h"
#include "src/save/json_ref.h"
#include "src/save/values.h"

namespace korvane::save {

// How `edited` stands to `opened` (stored as `stored`), both where they stand: the same value; a
// document edited member by member; an array edited element by element, the stored one as long as
// the opened; a value edited where it stood that keeps its stored kind (a number, a text, the bytes
// of a binary shown as an array); or one replaced by a value of another kind, or wrapped in a new
// document or array. A document whose members the edit put in another order than an update by
// their paths would leave them in (membersInOrder) is Reordered: it is set whole, rebuilt member
// by member as one edited by members is. A value is the same only with the members of every
// document inside it in their opened order.
enum class EditKind : uint8_t { None, Members, Elements, InPlace, Replaced, Reordered };
EditKind editKindOf(JsonRef opened, JsonRef edited, JsonRef stored);

// Whether an update setting and unsetting the members of a document by their paths leaves them in
// the edited order: the members the edit kept stand in their opened order, and those it adds
// follow them as the server appends new fields, one or several in the order of their names.
bool membersInOrder(JsonRef opened, JsonRef edited);
// Whether the documents inside two equal values (sameValue) hold their members in the same order.
bool sameOrder(JsonRef a, JsonRef b);
// `stored`, equal to `edited` (sameValue), with the members of each document inside it in the
// order `edited` gives them: a stored value given to an edited one whose text holds them in
// another order.
Json inOrderOf(JsonRef edited, JsonRef stored);

// The members of a document edited in place: each edited member, in the edited order, with the
// opened and stored members of its name (null where there are none) and its position (how many
// members the edit kept stand before it, so a rename keeps its position); then each opened member
// the edit removed, with the stored member of its name and its position. The documents must
// outlive the walk. The first walk over the edited members keeps what it found, and so does the
// first over the removed ones after it, so walking them again looks up no name: the tables of
// names go once walked.
class MemberWalk {
 public:
  MemberWalk(JsonRef opened, JsonRef edited, JsonRef stored)
      : opened_(opened),
        edited_(edited),
        openedMembers_(opened),
        editedMembers_(edited),
        storedMembers_(stored) {}

  struct Edited {
    std::string_view key;
    JsonRef value;
    JsonPtr opened;
    JsonPtr stored;
    size_t position;  // among the members the edit kept
    size_t index;     // among the edited members
  };
  template <class F>
  void edited(F&& f) {
    const bool first = !walked_;
    if (first) {
      openedAt_.reserve(edited_.size());
      storedAt_.reserve(edited_.size());
      keptOpened_.assign(opened_.size(), false);
    }
    size_t kept = 0, index = 0;
    for (auto it = edited_.begin(); it != edited_.end(); ++it, ++index) {
      if (first) {
        MemberIndex::Name name{it.key()};
        const uint32_t o = openedMembers_.positionOf(name);
        openedAt_.push_back(o);
        storedAt_.push_back(storedMembers_.positionOf(name));
        if (o != MemberIndex::kAbsent) keptOpened_[o] = true;
      }
      JsonPtr o = openedMembers_.at(openedAt_[index]);
      f(Edited{it.key(), it.value(), o, storedMembers_.at(storedAt_[index]), kept, index});
      if (o) ++kept;
    }
    walked_ = true;
    // Asked nothing more: its table goes before a walk again does the work.
    openedMembers_.release();
  }

  struct Removed {
    std::string_view key;
    JsonRef opened;
    JsonPtr stored;
    size_t position;
  };
  template <class F>
  void removed(F&& f) {
    // After the edited members, the first walk keeps the stored members it found too.
    const bool first = walked_ && !walkedRemoved_;
    if (first) {
      storedOfRemoved_.reserve(
          static_cast<size_t>(std::count(keptOpened_.begin(), keptOpened_.end(), false)));
    }
    size_t kept = 0, index = 0, removed = 0;
    for (auto it = opened_.begin(); it != opened_.end(); ++it, ++index) {
      if (walked_ ? keptOpened_[index] : editedMembers_.contains(it.key())) {
        ++kept;
        continue;
      }
      if (first) storedOfRemoved_.push_back(storedMembers_.positionOf(it.key()));
      JsonPtr stored = walkedRemoved_ ? storedMembers_.at(storedOfRemoved_[removed])
                       : first        ? storedMembers_.at(storedOfRemoved_.back())
                                      : storedMembers_.find(it.key());
      ++removed;
      f(Removed{it.key(), it.value(), stored, kept});
    }
    if (first) {
      walkedRemoved_ = true;
      storedMembers_.release();
    }
  }

 private:
  JsonRef opened_;
  JsonRef edited_;
  MemberIndex openedMembers_, editedMembers_, storedMembers_;
  // Of each edited member, the positions of the opened and stored members of its name; of each
  // opened member, whether the edit kept it: found by the first walk.
  bool walked_ = false, walkedRemoved_ = false;
  std::vector<uint32_t> openedAt_, storedAt_;
  std::vector<bool> keptOpened_;
  // Of each removed member, in order, the position of the stored member of its name.
  std::vector<uint32_t> storedOfRemoved_;
};

}  // namespace korvane::save
