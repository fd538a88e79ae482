// The update of a save and its guards, made from the changes a walk over the edit found in steps,
// each a value the next one takes whole: the changes collected (the placement told what each
// takes away or places), paired, the update built, its guards written, then its text. So no step
// runs before the one it needs, and what a step no longer needs goes with the step before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/document_save.h"
#include "src/save/edits.h"
#include "src/save/json_ref.h"
#include "src/save/path_list.h"
#include "src/save/placement.h"

namespace korvane::save {

// One change the update makes: a member added, a value set in place of another (edited as `edit`
// says), or a member removed, at the path numbered `path` (its index in the changes' paths).
struct Change {
  enum Kind : uint8_t { Add, Replace, Remove } kind;
  EditKind edit;  // a Replace's
  uint32_t path;
  JsonPtr opened;  // Replace and Remove
  JsonPtr edited;  // Add and Replace
  JsonPtr stored;  // Replace, and Remove when the stored parent still holds it
};

// The changes a walk over the edit finds, in the order it meets them, each told to the placement
// at once. `parent` and `key` name where a change stands, `position` is its position among its
// siblings (Placement's). The documents must outlive every step, and so must `key`: the walk gives
// the documents' own names.
class CollectedChanges {
 public:
  CollectedChanges();
  CollectedChanges(CollectedChanges&&) noexcept;
  CollectedChanges& operator=(CollectedChanges&&) noexcept;
  ~CollectedChanges();

  // `edited` stands where the opened text had nothing.
  void add(std::string_view parent, std::string_view key, size_t position, JsonRef edited);
  // `edited` at `path` replaced `opened`, stored as `stored`, edited as `kind` says (not None).
  void replace(EditKind kind, std::string_view path, std::string_view parent, std::string_view key,
               size_t position, JsonRef opened, JsonRef edited, JsonRef stored);
  // `opened` is gone from the edited text; the stored parent holds it as `stored`, when it still
  // does.
  void remove(std::string_view parent, std::string_view key, size_t position, JsonRef opened,
              JsonPtr stored);
  // Room at once for `more` changes beside those found: a table grown by doubling holds its old
  // room and its new one together.
  void reserve(size_t more);
  size_t size() const { return kinds_.size(); }
  // Change `i`, read in order: `replaced` counts the Replaces read before it, whose stored values
  // are held apart.
  Change at(size_t i, size_t& replaced) const;

 private:
  friend class PairedChanges;
  friend class BuiltUpdate;
  void push(Change::Kind kind, EditKind edit, std::string_view path, JsonPtr first, JsonPtr second);

  std::unique_ptr<Placement> placement_;
  // Seventeen bytes a change, as a wide edit makes millions: its kind and how it edits, and two
  // of its values (an Add's edited one; a Remove's opened and stored ones; a Replace's opened and
  // edited ones, its stored one apart, in order).
  std::vector<uint8_t> kinds_;
  std::vector<std::pair<JsonPtr, JsonPtr>> values_;
  std::vector<JsonPtr> replacedStored_;
  PathList paths_;  // by change
};

// The changes once the placement has paired what they took away.
class PairedChanges {
 public:
  explicit PairedChanges(CollectedChanges collected);

 private:
  friend class BuiltUpdate;
  CollectedChanges collected_;
};

// The update built from the paired changes: each value it sets as it will be written, the paths
// it unsets, and the guards of the values it changes, gathered to be written once it is whole.
// What the pairing held goes once it is built.
class BuiltUpdate {
 public:
  explicit BuiltUpdate(PairedChanges paired);
  BuiltUpdate(BuiltUpdate&&) noexcept;
  ~BuiltUpdate();

  // Nothing to set or unset.
  bool empty() const;
  // The paths it sets or unsets, one for each change.
  const PathList& touched() const;

  struct State;

 private:
  friend class GuardedUpdate;
  std::unique_ptr<State> state_;
};

// What the update's text is written from (document_update.cpp).
struct UpdateValues;

// The update with its guards written (ValueGuards::write, `loosen` and `id` as it takes them):
// what they were written from goes, the update's values and paths stay for its text.
class GuardedUpdate {
 public:
  GuardedUpdate(BuiltUpdate built, bool loosen, JsonPtr id);
  GuardedUpdate(GuardedUpdate&&) noexcept;
  ~GuardedUpdate();

  // The statement's bytes as the driver sends it, the `_id` filter, the guards and the update.
  size_t statementBytes() const { return bytes_; }
  // The guards, and the update's text, each value let go once it is written.
  SavePlan plan() &&;

 private:
  std::unique_ptr<UpdateValues> update_;
  std::string guards_;
  size_t bytes_ = 0;
};

}  // namespace korvane::save
