#include "src/save/document_update.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "platform/mongo/document_scan.h"
#include "src/save/bson_size.h"
#include "src/save/guards.h"
#include "src/save/json_members.h"
#include "src/save/json_text.h"
#include "src/save/numbers.h"

namespace korvane::save {

CollectedChanges::CollectedChanges() : placement_(std::make_unique<Placement>()) {}
CollectedChanges::CollectedChanges(CollectedChanges&&) noexcept = default;
CollectedChanges& CollectedChanges::operator=(CollectedChanges&&) noexcept = default;
CollectedChanges::~CollectedChanges() = default;

void CollectedChanges::add(std::string_view parent, std::string_view key, size_t position,
                           JsonRef edited) {
  placement_->placed(edited, parent, key, position);
  push(Change::Add, EditKind::None, childPath(parent, key), &edited, nullptr);
}

void CollectedChanges::replace(EditKind kind, std::string_view path, std::string_view parent,
                               std::string_view key, size_t position, JsonRef opened,
                               JsonRef edited, JsonRef stored) {
  placement_->replaced(kind, opened, edited, stored, parent, key, position);
  replacedStored_.push_back(&stored);
  push(Change::Replace, kind, path, &opened, &edited);
}

void CollectedChanges::remove(std::string_view parent, std::string_view key, size_t position,
                              JsonRef opened, JsonPtr stored) {
  placement_->vanished(opened, stored, parent, key, position);
  push(Change::Remove, EditKind::None, childPath(parent, key), &opened, stored);
}

void CollectedChanges::reserve(size_t more) {
  if (kinds_.size() + more <= kinds_.capacity()) return;
  const size_t room = std::max(kinds_.size() + more, kinds_.capacity() + kinds_.capacity() / 2);
  kinds_.reserve(room);
  values_.reserve(room);
  paths_.reserve(room);
}

void CollectedChanges::push(Change::Kind kind, EditKind edit, std::string_view path, JsonPtr first,
                            JsonPtr second) {
  kinds_.push_back(static_cast<uint8_t>(kind | static_cast<uint8_t>(edit) << 2));
  values_.emplace_back(first, second);
  paths_.push_back(path);
}

Change CollectedChanges::at(size_t i, size_t& replaced) const {
  const auto kind = static_cast<Change::Kind>(kinds_[i] & 3);
  const auto edit = static_cast<EditKind>(kinds_[i] >> 2);
  const auto [first, second] = values_[i];
  const auto path = static_cast<uint32_t>(i);
  switch (kind) {
    case Change::Add:
      return Change{kind, edit, path, nullptr, first, nullptr};
    case Change::Replace:
      return Change{kind, edit, path, first, second, replacedStored_[replaced++]};
    case Change::Remove:
      break;
  }
  return Change{kind, edit, path, first, nullptr, second};
}

PairedChanges::PairedChanges(CollectedChanges collected) : collected_(std::move(collected)) {
  collected_.placement_->pair();
}

// What the update's text is written from: what it sets, each at its path, and the bytes of its
// members; the paths it unsets, and the bytes of its $unset document. The paths are those of the
// changes (`touched`, one for each) or, inside an array or document sent by its parts, in
// `partPaths`. It holds views into its own paths, so it stays where it is made.
struct UpdateValues {
  // A value set whole, as it is written: one built (its text, in `built`), a stored one as it is
  // (written from the stored document itself rather than copied), or an array or document made of
  // such pieces around the stored elements and members it keeps.
  struct Piece {
    enum Kind : uint8_t { Built, Stored, Array, Document } kind = Built;
    size_t at = 0, length = 0;
    JsonPtr stored = nullptr;
    // An array's or a document's parts, and a document's keys (the edited value's own names),
    // one for each part. Held apart: most pieces are one value, and a wide update holds a piece
    // for each member.
    struct Parts {
      std::vector<Piece> parts;
      std::vector<std::string_view> keys;
    };
    std::unique_ptr<Parts> of;
  };
  struct SetMember {
    std::string_view path;
    Piece value;
  };

  std::vector<SetMember> set;
  size_t setBytes = 0;
  // The texts of the built pieces, each written as it is built: a value built as a model takes
  // many times its text.
  std::string built;
  std::vector<std::string_view> unset;
  size_t unsetBytes = bsonDocumentBytes(0);
  PathList touched;
  std::deque<std::string> partPaths;

  // `value`, of `bytes` as BSON, set at `path`, which outlives the update's text.
  void addSet(std::string_view path, Piece&& value, size_t bytes) {
    set.push_back(SetMember{path, std::move(value)});
    setBytes += bsonMemberBytes(path.size(), bytes);
  }
  void addUnset(std::string_view path) {
    unsetBytes += bsonMemberBytes(path.size(), bsonStringBytes(0));
    unset.push_back(path);
  }
  // The update's BSON: {"$set": ..., "$unset": ...}, without an empty one.
  size_t updateBytes() const {
    return bsonDocumentBytes((set.empty() ? 0 : bsonMemberBytes(4, bsonDocumentBytes(setBytes))) +
                             (unset.empty() ? 0 : bsonMemberBytes(6, unsetBytes)));
  }
  // `value`'s text as a piece.
  Piece builtPiece(const Json& value) {
    Piece p;
    p.at = built.size();
    appendJson(built, value);
    p.length = built.size() - p.at;
    return p;
  }

  // Its text, each value let go once it is written.
  std::string write();
  // The same into `out` (a TextOut or a TextCount), the values kept unless `letGo`.
  template <class Out>
  void writeTo(Out& out, bool letGo);
};

struct BuiltUpdate::State {
  std::unique_ptr<UpdateValues> update = std::make_unique<UpdateValues>();
  // Per path the update sets or unsets, the value it had when opened (or that it had none): the
  // update applies only while each is still so, so a change made elsewhere meanwhile is never
  // overwritten. Nothing else is guarded: what the update leaves alone may change meanwhile.
  // Those of the members it adds (as absent) are kept as their indexes in `touched`; the guards of
  // the values it sets in place of others or unsets are written once the update is whole.
  ValueGuards values;
  std::vector<size_t> absent;
};

namespace {

using Piece = UpdateValues::Piece;

Piece storedPiece(JsonPtr stored) {
  Piece p;
  p.kind = Piece::Stored;
  p.stored = stored;
  return p;
}

// `piece` into `out` (a TextOut or a TextCount), a built one from `built`.
template <class Out>
void appendPiece(Out& out, const Piece& piece, std::string_view built) {
  switch (piece.kind) {
    case Piece::Built:
      return out.add(built.substr(piece.at, piece.length));
    case Piece::Stored:
      return out.json(*piece.stored);
    case Piece::Array:
    case Piece::Document:
      out.add(piece.kind == Piece::Array ? '[' : '{');
      for (size_t i = 0; i < piece.of->parts.size(); ++i) {
        if (i) out.add(',');
        if (piece.kind == Piece::Document) {
          out.string(piece.of->keys[i]);
          out.add(':');
        }
        appendPiece(out, piece.of->parts[i], built);
      }
      out.add(piece.kind == Piece::Array ? ']' : '}');
      return;
  }
}

// Where the compact text of a value that starts at `i` ends (one appendJson wrote): strings
// skipped whole, containers by their depth.
size_t valueEnd(std::string_view text, size_t i) {
  size_t depth = 0;
  do {
    const char c = text[i];
    if (c == '"') {
      i = platform::jsonStringEnd(text, i + 1) + 1;
    } else if (c == '{' || c == '[') {
      ++depth;
      ++i;
    } else if (c == '}' || c == ']') {
      --depth;
      ++i;
    } else if (c == ',' || c == ':') {
      ++i;
    } else {
      // A number, true, false or null.
      while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}') ++i;
    }
  } while (depth > 0);
  return i;
}

// How a value edited in place is sent: by its changed parts (`parts`, taking `bytes` of the
// statement at their paths) when they take fewer bytes than the whole, else whole (`whole`);
// nothing where it is the stored value. `wholeBytes` is the BSON of the value rebuild() makes.
// Parts are kept by their keys, and their paths made only once the value at the change is known
// to be sent by them: a long name above many parts is not copied for each.
struct Part;
struct Patch {
  std::vector<Part> parts;
  size_t bytes = 0, wholeBytes = 0;
  std::optional<Piece> whole;
  bool empty() const { return !whole && parts.empty(); }
};
// A changed element (by its index) or member (by its name, the edited or opened value's own),
// the `index`-th of the edited value, edited as `kind` says; or a member `removed`.
struct Part {
  std::string_view name;
  Patch patch;
  size_t index = 0;
  EditKind kind = EditKind::None;
  bool removed = false;
};

size_t keyBytes(std::string_view name, size_t index) {
  return name.data() ? name.size() : indexKeyBytes(index);
}

// The parts of a value sent by them, gathered in the order of the edited value, with the bytes of
// the whole they make and of their paths under a path of `pathBytes`.
struct PartsFound {
  explicit PartsFound(size_t pathBytes) : pathBytes(pathBytes) {}
  size_t pathBytes;
  Patch out;
  size_t inner = 0, partBytes = 0;

  void add(std::string_view name, size_t index, EditKind kind, Patch child) {
    const size_t key = keyBytes(name, index);
    inner += bsonMemberBytes(key, child.wholeBytes);
    if (child.empty()) return;
    const size_t at = pathBytes + 1 + key;
    partBytes += child.whole ? bsonMemberBytes(at, child.wholeBytes) : child.bytes;
    out.parts.push_back(Part{name, std::move(child), index, kind});
  }
  // A stored part it keeps as it is.
  void keep(size_t index, JsonRef stored) {
    inner += bsonMemberBytes(keyBytes(std::string_view(), index), bsonValueBytes(stored));
  }
  void remove(std::string_view name) {
    partBytes += bsonMemberBytes(pathBytes + 1 + name.size(), bsonStringBytes(0));
    out.parts.push_back(Part{name, Patch(), 0, EditKind::None, true});
  }
};

// Builds the update's values and guards from the changes, the placement having paired what they
// took away.
class UpdateBuilder {
 public:
  UpdateBuilder(Placement& placement, BuiltUpdate::State& out)
      : placement_(placement), out_(out), update_(*out.update) {}

  // `paths` are the changes' own.
  void build(const CollectedChanges& changes, PathList paths) {
    update_.touched = std::move(paths);
    // Room at once for what each change adds; only what is replaced or removed had a value to
    // guard.
    size_t removes = 0, adds = 0, replaced = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
      const Change c = changes.at(i, replaced);
      removes += c.kind == Change::Remove;
      adds += c.kind == Change::Add;
    }
    update_.set.reserve(changes.size() - removes);
    update_.unset.reserve(removes);
    out_.values.reserve(changes.size() - adds);
    out_.absent.reserve(adds);
    replaced = 0;
    for (size_t i = 0; i < changes.size(); ++i) change(changes.at(i, replaced));
  }

 private:
  Placement& placement_;
  BuiltUpdate::State& out_;
  UpdateValues& update_;

  // A value built, sent whole: its bytes counted before it is written as text.
  Patch builtOf(const Json& value) {
    Patch p;
    p.wholeBytes = bsonValueBytes(value);
    p.whole = update_.builtPiece(value);
    return p;
  }

  // A value rebuilt in place of a stored one: nothing where it is that one.
  Patch wholeOf(const Json& value, JsonRef stored) {
    if (equalAsModel(value, stored)) {
      Patch p;
      p.wholeBytes = bsonValueBytes(value);
      return p;
    }
    return builtOf(value);
  }

  // The same of a stored value kept elsewhere, which is not copied.
  static Patch wholeOf(JsonPtr kept, JsonRef stored) {
    Patch p;
    p.wholeBytes = bsonValueBytes(*kept);
    if (!equalAsModel(*kept, stored)) p.whole = storedPiece(kept);
    return p;
  }

  void change(const Change& c) {
    const std::string_view path = update_.touched[c.path];
    switch (c.kind) {
      case Change::Add:
        addSet(path, placedOf(*c.edited));
        out_.absent.push_back(c.path);
        return;
      case Change::Replace:
        if (c.edit == EditKind::Elements && c.edited->size() == c.stored->size()) {
          setElements(c, path);
        } else {
          addSet(path, c.edit == EditKind::Elements
                           ? elementsOf(*c.opened, *c.edited, *c.stored)
                           : builtOf(placement_.rebuild(c.edit, *c.opened, *c.edited, *c.stored)));
        }
        out_.values.addAt(path, *c.stored);
        return;
      case Change::Remove:
        update_.addUnset(path);
        if (c.stored) {
          out_.values.addAt(path, *c.stored);
        } else {
          out_.values.addAt(path, convert(*c.opened, nullptr));
        }
        return;
    }
  }

  // `patch`, sent whole, at `path`, which outlives the update's text.
  void addSet(std::string_view path, Patch&& patch) {
    update_.addSet(path, std::move(*patch.whole), patch.wholeBytes);
  }

  // The array edited in place at `c`, its length kept, by its changed parts (patchOf).
  void setElements(const Change& c, std::string_view at) {
    Patch patch = patchOf(c.edit, at.size(), *c.opened, *c.edited, *c.stored, false);
    if (patch.whole) return addSet(at, std::move(patch));
    std::string path(at);
    send(path, patch);
  }

  // Sets and unsets the parts of `patch` at their paths under `path`, which is restored.
  void send(std::string& path, Patch& patch) {
    const size_t base = path.size();
    for (Part& part : patch.parts) {
      path += '.';
      if (part.name.data()) {
        path += part.name;
      } else {
        path += std::to_string(part.index);
      }
      if (part.removed) {
        update_.addUnset(update_.partPaths.emplace_back(path));
      } else if (part.patch.whole) {
        addSet(update_.partPaths.emplace_back(path), std::move(part.patch));
      } else {
        send(path, part.patch);
      }
      path.resize(base);
    }
  }

  // An array rebuilt element by element whose length changed, sent whole: made of its elements,
  // those it keeps written from the stored array rather than copied.
  Patch elementsOf(JsonRef opened, JsonRef edited, JsonRef stored) {
    Piece whole;
    whole.kind = Piece::Array;
    whole.of = std::make_unique<Piece::Parts>();
    std::vector<Piece>& parts = whole.of->parts;
    parts.reserve(edited.size());
    size_t inner = 0;
    for (size_t i = 0; i < edited.size(); ++i) {
      JsonPtr kept = nullptr;
      Json built = placement_.rebuildElement(opened, edited, stored, i, kept);
      inner +=
          bsonMemberBytes(keyBytes(std::string_view(), i), bsonValueBytes(kept ? *kept : built));
      parts.push_back(kept ? storedPiece(kept) : update_.builtPiece(built));
    }
    Patch p;
    p.wholeBytes = bsonDocumentBytes(inner);
    p.whole = std::move(whole);
    return p;
  }

  // A value placed where nothing stood: the stored one it takes whole, or as built.
  Patch placedOf(JsonRef edited) {
    Patch p;
    p.whole = placedPiece(edited, p.wholeBytes);
    return p;
  }

  // What Placement::build() makes of `edited`, and its `bytes`: where it holds stored values
  // taken whole, a document or array of pieces, those written from the stored document rather
  // than copied (values moved into a new one by the thousand would be copied each).
  Piece placedPiece(JsonRef edited, size_t& bytes) {
    if (JsonPtr stored = placement_.givenWhole(edited)) {
      if (!sameOrder(edited, *stored)) {
        const Json value = inOrderOf(edited, *stored);
        bytes = bsonValueBytes(value);
        return update_.builtPiece(value);
      }
      bytes = bsonValueBytes(*stored);
      return storedPiece(stored);
    }
    const bool document = isDocument(edited);
    if (!document && !edited.is_array()) {
      const Json value = convert(edited, nullptr);
      bytes = bsonValueBytes(value);
      return update_.builtPiece(value);
    }
    // Changed, and rebuilt from the stored one most alike it: the kinds inside are that one's.
    if (placement_.rebuildsFromStored(edited)) {
      const Json value = placement_.build(edited);
      bytes = bsonValueBytes(value);
      return update_.builtPiece(value);
    }
    // Written as appendJson writes the model, each built part's text in its place after the
    // names and commas before it, until a part is not built: the parts so far are then found in
    // the text.
    std::string& text = update_.built;
    const size_t from = text.size();
    text += document ? '{' : '[';
    std::unique_ptr<Piece::Parts> parts;  // from its first part taken whole
    size_t inner = 0, i = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it, ++i) {
      if (!parts) {
        if (i) text += ',';
        if (document) {
          appendJsonString(text, it.key());
          text += ':';
        }
      }
      size_t childBytes = 0;
      Piece child = placedPiece(*it, childBytes);
      inner += bsonMemberBytes(document ? it.key().size() : indexKeyBytes(i), childBytes);
      if (!parts && child.kind == Piece::Built) continue;
      if (!parts) parts = piecesOf(edited, i, from);
      if (document) parts->keys.push_back(it.key());
      parts->parts.push_back(std::move(child));
    }
    bytes = bsonDocumentBytes(inner);
    if (!parts) {
      text += document ? '}' : ']';
      Piece whole;
      whole.at = from;
      whole.length = text.size() - from;
      return whole;
    }
    Piece whole;
    whole.kind = document ? Piece::Document : Piece::Array;
    whole.of = std::move(parts);
    return whole;
  }

  // The first `count` members or elements of `edited`, built so far into the text at `from`, as
  // parts, for those after them. (The names and commas around them stay unused.)
  std::unique_ptr<Piece::Parts> piecesOf(JsonRef edited, size_t count, size_t from) const {
    const std::string_view text = update_.built;
    const bool document = isDocument(edited);
    auto parts = std::make_unique<Piece::Parts>();
    parts->parts.reserve(edited.size());
    if (document) parts->keys.reserve(edited.size());
    size_t at = from + 1;
    for (size_t k = 0; k < count; ++k) {
      if (k) ++at;  // the comma
      if (document) {
        at = valueEnd(text, at) + 1;  // the name and its colon
        parts->keys.push_back(edited.keyAt(k));
      }
      Piece part;
      part.at = at;
      at = valueEnd(text, at);
      part.length = at - part.at;
      parts->parts.push_back(std::move(part));
    }
    return parts;
  }

  // An array edited in place, its length kept, is set at the paths of its changed elements when
  // they take fewer bytes than the whole: the statement keeps room for the array's own check,
  // which stays at its path (an element's path also reaches its neighbours' members by that
  // name). So, inside it, is an element edited where it stood, array or document (`documents`),
  // at the paths of its own changed elements or members. Each part is made once, and only a
  // changed one is held; a value set whole is made of its parts. `pathBytes` is the length of the
  // value's path; `kind` how `edited` stands to `opened`.
  Patch patchOf(EditKind kind, size_t pathBytes, JsonRef opened, JsonRef edited, JsonRef stored,
                bool documents) {
    const bool elements = kind == EditKind::Elements && edited.size() == stored.size();
    const bool members =
        documents && kind == EditKind::Members && allAddressable(opened) && allAddressable(edited);
    if (!elements && !members) {
      return kind == EditKind::Elements
                 ? elementsOf(opened, edited, stored)
                 : wholeOf(placement_.rebuild(kind, opened, edited, stored), stored);
    }
    // The changed parts in the order of the edited value, the removed members after them.
    PartsFound found(pathBytes);
    if (elements) {
      elementParts(found, opened, edited, stored);
    } else {
      memberParts(found, opened, edited, stored);
    }
    Patch out = std::move(found.out);
    out.wholeBytes = bsonDocumentBytes(found.inner);
    if (out.parts.empty() || found.partBytes < bsonMemberBytes(pathBytes, out.wholeBytes)) {
      out.bytes = found.partBytes;
      return out;
    }
    return wholeOfParts(std::move(out), elements, opened, edited, stored);
  }

  void elementParts(PartsFound& found, JsonRef opened, JsonRef edited, JsonRef stored) {
    // Room at once: a reordered array changes every element, and a table grown by doubling
    // holds its old room and its new one together (room left unused is never written).
    found.out.parts.reserve(edited.size());
    for (size_t i = 0; i < edited.size(); ++i) {
      if (placement_.rebuildsAtIndex(edited, i)) {
        const EditKind kind = editKindOf(opened[i], edited[i], stored[i]);
        const size_t at = found.pathBytes + 1 + keyBytes(std::string_view(), i);
        found.add(std::string_view(), i, kind,
                  patchOf(kind, at, opened[i], edited[i], stored[i], true));
        continue;
      }
      JsonPtr kept = nullptr;
      Json built = placement_.rebuildElement(opened, edited, stored, i, kept);
      if (kept == &stored[i]) {
        found.keep(i, stored[i]);
        continue;
      }
      found.add(std::string_view(), i, EditKind::None,
                kept ? wholeOf(kept, stored[i]) : wholeOf(built, stored[i]));
    }
  }

  void memberParts(PartsFound& found, JsonRef opened, JsonRef edited, JsonRef stored) {
    MemberWalk walk(opened, edited, stored);
    walk.edited([&](const MemberWalk::Edited& m) {
      if (m.opened && m.stored) {
        const EditKind kind = editKindOf(*m.opened, m.value, *m.stored);
        const size_t at = found.pathBytes + 1 + m.key.size();
        found.add(m.key, m.index, kind, patchOf(kind, at, *m.opened, m.value, *m.stored, true));
      } else {
        found.add(m.key, m.index, EditKind::None, placedOf(m.value));
      }
    });
    walk.removed([&](const MemberWalk::Removed& m) {
      if (m.stored) found.remove(m.key);
    });
  }

  // `out`'s parts made into the whole value: one sent by its own parts is made whole here, once;
  // the stored elements and members it keeps are written from the stored value, not copied.
  Patch wholeOfParts(Patch out, bool elements, JsonRef opened, JsonRef edited, JsonRef stored) {
    std::vector<Part> parts = std::move(out.parts);
    out.parts.clear();
    size_t next = 0;
    auto partAt = [&](size_t index) -> Part* {
      return next < parts.size() && !parts[next].removed && parts[next].index == index
                 ? &parts[next++]
                 : nullptr;
    };
    // A part sent by parts has its opened and stored values; one sent whole need not.
    auto take = [&](Part& part, JsonPtr o, JsonRef e, JsonPtr s) {
      return part.patch.whole ? std::move(*part.patch.whole)
                              : update_.builtPiece(placement_.rebuild(part.kind, *o, e, *s));
    };
    Piece whole;
    whole.kind = elements ? Piece::Array : Piece::Document;
    whole.of = std::make_unique<Piece::Parts>();
    std::vector<Piece>& wholeParts = whole.of->parts;
    wholeParts.reserve(edited.size());
    if (elements) {
      for (size_t i = 0; i < edited.size(); ++i) {
        Part* part = partAt(i);
        wholeParts.push_back(part ? take(*part, &opened[i], edited[i], &stored[i])
                                  : storedPiece(&stored[i]));
      }
    } else {
      std::vector<std::string_view>& keys = whole.of->keys;
      keys.reserve(edited.size());
      MemberWalk(opened, edited, stored).edited([&](const MemberWalk::Edited& m) {
        Part* part = partAt(m.index);
        keys.push_back(m.key);
        wholeParts.push_back(part ? take(*part, m.opened, m.value, m.stored)
                                  : storedPiece(m.stored));
      });
    }
    out.whole = std::move(whole);
    return out;
  }
};

}  // namespace

BuiltUpdate::BuiltUpdate(PairedChanges paired) : state_(std::make_unique<State>()) {
  // What the pairing held goes once the update is built, before its guards and text are written.
  CollectedChanges changes = std::move(paired.collected_);
  UpdateBuilder(*changes.placement_, *state_).build(changes, std::move(changes.paths_));
}

BuiltUpdate::BuiltUpdate(BuiltUpdate&&) noexcept = default;
BuiltUpdate::~BuiltUpdate() = default;

bool BuiltUpdate::empty() const {
  return state_->update->set.empty() && state_->update->unset.empty();
}

const PathList& BuiltUpdate::touched() const {
  return state_->update->touched;
}

GuardedUpdate::GuardedUpdate(BuiltUpdate built, bool loosen, JsonPtr id) {
  // What the guards are written from goes once they are; the update's values and paths stay.
  const std::unique_ptr<BuiltUpdate::State> state = std::move(built.state_);
  const PathList& touched = state->update->touched;
  // Every path is set, unset or guarded once: the members of one object have distinct names, a
  // member is either added or removed, and no touched path lies inside another.
  const std::vector<std::string_view> parents = parentsOf(touched);
  std::vector<std::string_view> absent;
  absent.reserve(state->absent.size());
  for (size_t i : state->absent) absent.push_back(touched[i]);
  ValueGuards::Written written = state->values.write(absent, parents, Json::object(),
                                                     state->update->updateBytes(), loosen, id);
  guards_ = std::move(written.text);
  bytes_ = written.bytes;
  update_ = std::move(state->update);
}

GuardedUpdate::GuardedUpdate(GuardedUpdate&&) noexcept = default;
GuardedUpdate::~GuardedUpdate() = default;

SavePlan GuardedUpdate::plan() && {
  SavePlan plan;
  plan.guards = std::move(guards_);
  const std::unique_ptr<UpdateValues> update = std::move(update_);
  plan.update = update->write();
  return plan;
}

std::string UpdateValues::write() {
  // Room at once, counted by writing the same pieces: a text grown by copies holds it twice at
  // its largest.
  TextCount count;
  writeTo(count, false);
  std::string update;
  update.reserve(count.room());
  TextOut out{update};
  writeTo(out, true);
  return update;
}

template <class Out>
void UpdateValues::writeTo(Out& out, bool letGo) {
  out.add('{');
  if (!set.empty()) {
    // Each value goes as it is written: the stored ones taken whole are the stored document's.
    out.add(R"("$set":{)");
    for (size_t i = 0; i < set.size(); ++i) {
      if (i) out.add(',');
      out.string(set[i].path);
      out.add(':');
      appendPiece(out, set[i].value, built);
      // Let go once written: the parts of a value made of pieces go as the text grows.
      if (letGo) set[i].value = Piece();
    }
    out.add('}');
  }
  if (!unset.empty()) {
    if (!set.empty()) out.add(',');
    out.add(R"("$unset":{)");
    for (size_t i = 0; i < unset.size(); ++i) {
      if (i) out.add(',');
      out.string(unset[i]);
      out.add(R"(:"")");
    }
    out.add('}');
  }
  out.add('}');
}

}  // namespace korvane::save
