#include "src/save/document_save.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/mongo_texts.h"
#include "src/save/bson_size.h"
#include "src/save/guards.h"
#include "src/save/json_members.h"
#include "src/save/json_text.h"
#include "src/save/numbers.h"
#include "src/save/path_list.h"
#include "src/save/placement.h"
#include "src/save/places.h"
#include "src/save/values.h"

namespace korvane::save {

namespace {

// One change the update makes: a member added, a value set in place of another, or a member
// removed, at the path numbered `path` (its place in the finder's `paths`).
struct Change {
  enum Kind : uint8_t { Add, Replace, Remove } kind;
  uint32_t path;
  const Json* opened;  // Replace and Remove
  const Json* edited;  // Add and Replace
  const Json* stored;  // Replace, and Remove when the stored parent still holds it
};

// Walks the opened, edited and stored documents once, for the changes the update makes, and
// tells the placement what each takes away or places.
struct ChangeFinder {
  ChangeFinder(Placement& placement, size_t budget) : place(placement), pathBudget(budget) {}

  Placement& place;
  std::vector<Change> changes;
  PathList paths;  // by change
  // The bytes of the paths set and unset so far, against what one statement holds: each is
  // written twice, in the update and in its check.
  size_t pathBytes = 0;
  static constexpr size_t kPathBudget = kStatementLimit / 2;
  // Past it, a document below the top level is set whole.
  size_t pathBudget;

  void add(const std::string& parent, const std::string& key, size_t position, const Json& edited) {
    place.placed(edited, parent, key, position);
    push(Change::Add, childPath(parent, key), nullptr, &edited, nullptr);
  }
  void replace(std::string path, const std::string& parent, const std::string& key, size_t position,
               const Json& opened, const Json& edited, const Json& stored) {
    place.replaced(opened, edited, stored, parent, key, position);
    push(Change::Replace, std::move(path), &opened, &edited, &stored);
  }
  // `opened`, the `position`-th member `key` of `parent`, is gone from the edited text; the
  // stored parent holds it as `stored`, when it still does.
  void remove(const std::string& parent, const std::string& key, size_t position,
              const Json& opened, const Json* stored) {
    place.vanished(opened, stored, parent, key, position);
    push(Change::Remove, childPath(parent, key), &opened, nullptr, stored);
  }
  void push(Change::Kind kind, std::string_view path, const Json* opened, const Json* edited,
            const Json* stored) {
    changes.push_back(Change{kind, static_cast<uint32_t>(paths.size()), opened, edited, stored});
    paths.push_back(path);
  }

  // Records the change from `opened` to `edited` at `key` of `parent`, the `position`-th
  // member the edit kept there; `stored` is the canonical form of `opened`.
  void diff(const std::string& parent, const std::string& key, size_t position, const Json& opened,
            const Json& edited, const Json& stored) {
    if (sameValue(opened, edited)) return;
    std::string path = childPath(parent, key);
    if (isDocument(opened) && isDocument(edited) && isDocument(stored) && allAddressable(opened) &&
        allAddressable(edited) && members(path, opened, edited, stored)) {
      return;
    }
    replace(std::move(path), parent, key, position, opened, edited, stored);
  }

  // The members of the document at `path` (the top level at ""; its _id is not the edit's), set
  // and unset one by one; false, with nothing done, when their paths, each repeating `path`,
  // would pass what one statement holds: the document is then set whole, so a long name costs
  // one path, not one for each member under it.
  bool members(const std::string& path, const Json& opened, const Json& edited,
               const Json& stored) {
    MemberIndex openedMembers(opened), storedMembers(stored), editedMembers(edited);
    const size_t prefix = path.empty() ? 0 : path.size() + 1;
    size_t bytes = 0, touching = 0;
    // Per edited member, its opened value, or null where it is new or left as it was.
    std::vector<const Json*> changed;
    std::vector<bool> isNew;
    changed.reserve(edited.size());
    isNew.reserve(edited.size());
    for (auto it = edited.begin(); it != edited.end(); ++it) {
      const Json* o = openedMembers.find(it.key());
      const bool same = o && sameValue(*o, it.value());
      changed.push_back(same ? nullptr : o);
      isNew.push_back(!o);
      if (!same) {
        bytes += prefix + it.key().size();
        ++touching;
      }
    }
    std::vector<bool> removed;
    removed.reserve(opened.size());
    for (auto it = opened.begin(); it != opened.end(); ++it) {
      const bool gone = !(path.empty() && it.key() == "_id") && !editedMembers.contains(it.key());
      removed.push_back(gone);
      if (gone) {
        bytes += prefix + it.key().size();
        ++touching;
      }
    }
    if (!path.empty() && pathBytes + bytes > pathBudget) return false;
    pathBytes += bytes;
    // Room at once for a change of each: a wide document renamed throughout would hold the
    // table twice as it doubled.
    if (changes.size() + touching > changes.capacity()) {
      const size_t room =
          std::max(changes.size() + touching, changes.capacity() + changes.capacity() / 2);
      changes.reserve(room);
      paths.reserve(room);
    }

    // A member's place among its siblings: how many members the edit kept stand before it.
    size_t kept = 0, i = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it, ++i) {
      const Json* o = changed[i];
      const Json* s = o ? storedMembers.find(it.key()) : nullptr;
      if (o && s) {
        diff(path, it.key(), kept, *o, it.value(), *s);
      } else if (isNew[i] || o) {
        add(path, it.key(), kept, it.value());
      }
      // Otherwise left as it was: whatever the server holds now stays.
      if (!isNew[i]) ++kept;
    }
    kept = 0;
    i = 0;
    for (auto it = opened.begin(); it != opened.end(); ++it, ++i) {
      if (path.empty() && it.key() == "_id") continue;
      if (!removed[i]) {
        ++kept;
      } else {
        remove(path, it.key(), kept, *it, storedMembers.find(it.key()));
      }
    }
    return true;
  }
};

// The update and its guards, built from the changes once the placement has paired what they
// took away.
struct UpdateBuilder {
  // A value set whole, as it is written: one built, a stored one as it is (written from the
  // stored document itself rather than copied), or an array or document made of such pieces
  // around the stored elements and members it keeps.
  struct Piece {
    enum Kind : uint8_t { Built, Stored, Array, Document } kind = Built;
    Json built;
    const Json* stored = nullptr;
    // An array's or a document's parts, and a document's keys (the edited value's own names),
    // one for each part. Held apart: most pieces are one value, and a wide update holds a piece
    // for each member.
    struct Parts {
      std::vector<Piece> parts;
      std::vector<const std::string*> keys;
    };
    std::unique_ptr<Parts> of;
  };
  static Piece builtPiece(Json value) {
    Piece p;
    p.built = std::move(value);
    return p;
  }
  static Piece storedPiece(const Json* stored) {
    Piece p;
    p.kind = Piece::Stored;
    p.stored = stored;
    return p;
  }
  static void appendPiece(std::string& out, const Piece& piece) {
    switch (piece.kind) {
      case Piece::Built:
        return appendJson(out, piece.built);
      case Piece::Stored:
        return appendJson(out, *piece.stored);
      case Piece::Array:
      case Piece::Document:
        out += piece.kind == Piece::Array ? '[' : '{';
        for (size_t i = 0; i < piece.of->parts.size(); ++i) {
          if (i) out += ',';
          if (piece.kind == Piece::Document) {
            appendJsonString(out, *piece.of->keys[i]);
            out += ':';
          }
          appendPiece(out, piece.of->parts[i]);
        }
        out += piece.kind == Piece::Array ? ']' : '}';
        return;
    }
  }
  // What the update sets, each at its path, and the bytes of its members. The paths are those of
  // the changes (`touched`) or, inside an array or document sent by its parts, in `partPaths`.
  struct SetMember {
    std::string_view path;
    Piece value;
  };
  std::vector<SetMember> set;
  size_t setBytes = 0;
  // The paths the update unsets, and the bytes of its $unset document.
  std::vector<std::string_view> unset;
  size_t unsetBytes = bsonDocumentBytes(0);
  // Per path the update sets or unsets, the value it had when opened (or that it had none): the
  // update applies only while each is still so, so a change made elsewhere meanwhile is never
  // overwritten. Nothing else is guarded: what the update leaves alone may change meanwhile.
  // Those of the members it adds (as absent) are kept as their places in `touched`, and the
  // documents around the paths (each still one) as their parents' paths.
  std::vector<size_t> absent;
  std::vector<std::string_view> parents;
  // The guards of the values it sets in place of others or unsets, written into `guards` once the
  // update is whole.
  ValueGuards values;
  // The paths the update sets or unsets, one for each change.
  PathList touched;
  std::deque<std::string> partPaths;

  // `paths` are the changes' own.
  void build(Placement& place, const std::vector<Change>& changes, PathList paths) {
    touched = std::move(paths);
    // Room at once for what each change adds; only what is replaced or removed had a value to
    // guard.
    const auto removes = static_cast<size_t>(std::count_if(
        changes.begin(), changes.end(), [](const Change& c) { return c.kind == Change::Remove; }));
    const auto adds = static_cast<size_t>(std::count_if(
        changes.begin(), changes.end(), [](const Change& c) { return c.kind == Change::Add; }));
    set.reserve(changes.size() - removes);
    unset.reserve(removes);
    values.reserve(changes.size() - adds);
    absent.reserve(adds);
    for (const Change& c : changes) {
      const std::string_view path = touched[c.path];
      switch (c.kind) {
        case Change::Add:
          addSet(path, placedOf(place, *c.edited));
          absent.push_back(c.path);
          break;
        case Change::Replace: {
          if (!setElements(place, c, path)) {
            addSet(path, place.rebuildsElements(*c.opened, *c.edited, *c.stored)
                             ? elementsOf(place, *c.opened, *c.edited, *c.stored)
                             : builtOf(place.rebuild(*c.opened, *c.edited, *c.stored)));
          }
          values.addAt(path, *c.stored);
          break;
        }
        case Change::Remove:
          addUnset(path);
          if (c.stored) {
            values.addAt(path, *c.stored);
          } else {
            values.addAt(path, convert(*c.opened, nullptr));
          }
          break;
      }
    }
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
  // the `index`-th of the edited value; or a member `removed`.
  struct Part {
    const std::string* name;
    Patch patch;
    size_t index = 0;
    bool removed = false;
  };
  static size_t keyBytes(const std::string* name, size_t index) {
    return name ? name->size() : indexKeyBytes(index);
  }
  // A value built, sent whole.
  static Patch builtOf(Json value) {
    Patch p;
    p.wholeBytes = bsonValueBytes(value);
    p.whole = builtPiece(std::move(value));
    return p;
  }
  // An array rebuilt element by element whose length changed, sent whole: made of its elements,
  // those it keeps written from the stored array rather than copied.
  static Patch elementsOf(Placement& place, const Json& opened, const Json& edited,
                          const Json& stored) {
    Piece whole;
    whole.kind = Piece::Array;
    whole.of = std::make_unique<Piece::Parts>();
    std::vector<Piece>& parts = whole.of->parts;
    parts.reserve(edited.size());
    size_t inner = 0;
    for (size_t i = 0; i < edited.size(); ++i) {
      const Json* kept = nullptr;
      Json built = place.rebuildElement(opened, edited, stored, i, kept);
      inner += bsonMemberBytes(keyBytes(nullptr, i), bsonValueBytes(kept ? *kept : built));
      parts.push_back(kept ? storedPiece(kept) : builtPiece(std::move(built)));
    }
    Patch p;
    p.wholeBytes = bsonDocumentBytes(inner);
    p.whole = std::move(whole);
    return p;
  }
  // A value placed where nothing stood: the stored one it takes whole, or as built.
  static Patch placedOf(Placement& place, const Json& edited) {
    Patch p;
    p.whole = placedPiece(place, edited, p.wholeBytes);
    return p;
  }
  // What Placement::build() makes of `edited`, and its `bytes`: where it holds stored values
  // taken whole, a document or array of pieces, those written from the stored document rather
  // than copied (values moved into a new one by the thousand would be copied each).
  static Piece placedPiece(Placement& place, const Json& edited, size_t& bytes) {
    if (const Json* stored = place.givenWhole(edited)) {
      bytes = bsonValueBytes(*stored);
      return storedPiece(stored);
    }
    const bool document = isDocument(edited);
    if (!document && !edited.is_array()) {
      Json value = convert(edited, nullptr);
      bytes = bsonValueBytes(value);
      return builtPiece(std::move(value));
    }
    Json built = document ? Json::object() : Json::array();
    std::unique_ptr<Piece::Parts> parts;  // from its first part taken whole
    size_t inner = 0, i = 0;
    for (auto it = edited.begin(); it != edited.end(); ++it, ++i) {
      size_t childBytes = 0;
      Piece child = placedPiece(place, *it, childBytes);
      inner += bsonMemberBytes(document ? it.key().size() : indexKeyBytes(i), childBytes);
      if (!parts && child.kind == Piece::Built) {
        if (document) {
          appendMember(built, it.key(), std::move(child.built));
        } else {
          built.push_back(std::move(child.built));
        }
        continue;
      }
      if (!parts) {
        // Those built so far become parts.
        parts = std::make_unique<Piece::Parts>();
        parts->parts.reserve(edited.size());
        if (document) {
          // Built member by member, in the edited value's order.
          parts->keys.reserve(edited.size());
          auto name = edited.begin();
          for (auto& member : built.get_ref<Json::object_t&>()) {
            parts->keys.push_back(&name.key());
            ++name;
            parts->parts.push_back(builtPiece(std::move(member.second)));
          }
        } else {
          for (Json& value : built.get_ref<Json::array_t&>()) {
            parts->parts.push_back(builtPiece(std::move(value)));
          }
        }
        built = Json();
      }
      if (document) parts->keys.push_back(&it.key());
      parts->parts.push_back(std::move(child));
    }
    bytes = bsonDocumentBytes(inner);
    if (!parts) return builtPiece(std::move(built));
    Piece whole;
    whole.kind = document ? Piece::Document : Piece::Array;
    whole.of = std::move(parts);
    return whole;
  }
  static Patch wholeOf(Json value, const Json& stored) {
    if (value == stored) {
      Patch p;
      p.wholeBytes = bsonValueBytes(value);
      return p;
    }
    return builtOf(std::move(value));
  }
  // The same of a stored value kept elsewhere, which is not copied.
  static Patch wholeOf(const Json* kept, const Json& stored) {
    Patch p;
    p.wholeBytes = bsonValueBytes(*kept);
    if (*kept != stored) p.whole = storedPiece(kept);
    return p;
  }

  // An array edited in place, its length kept, is set at the paths of its changed elements when
  // they take fewer bytes than the whole: the statement keeps room for the array's own check,
  // which stays at its path (an element's path also reaches its neighbours' members by that
  // name). So, inside it, is an element edited where it stood, array or document (`documents`),
  // at the paths of its own changed elements or members. Each part is made once, and only a
  // changed one is held; a value set whole is made of its parts. `pathBytes` is the length of the
  // value's path.
  Patch patchOf(Placement& place, size_t pathBytes, const Json& opened, const Json& edited,
                const Json& stored, bool documents) {
    const bool elements =
        place.rebuildsElements(opened, edited, stored) && edited.size() == stored.size();
    const bool members = documents && place.rebuildsMembers(opened, edited, stored) &&
                         allAddressable(opened) && allAddressable(edited);
    if (!elements && !members) {
      return place.rebuildsElements(opened, edited, stored)
                 ? elementsOf(place, opened, edited, stored)
                 : wholeOf(place.rebuild(opened, edited, stored), stored);
    }
    // The changed parts in the order of the edited value, the removed members after them.
    Patch out;
    size_t inner = 0, partBytes = 0;
    auto add = [&](const std::string* name, size_t index, Patch child) {
      const size_t key = keyBytes(name, index);
      inner += bsonMemberBytes(key, child.wholeBytes);
      if (child.empty()) return;
      const size_t at = pathBytes + 1 + key;
      partBytes += child.whole ? bsonMemberBytes(at, child.wholeBytes) : child.bytes;
      out.parts.push_back(Part{name, std::move(child), index});
    };
    if (elements) {
      // Room at once: a reordered array changes every element, and a table grown by doubling
      // holds its old room and its new one together (room left unused is never written).
      out.parts.reserve(edited.size());
      for (size_t i = 0; i < edited.size(); ++i) {
        const size_t key = keyBytes(nullptr, i);
        if (place.rebuildsAtIndex(edited, i)) {
          Patch child = patchOf(place, pathBytes + 1 + key, opened[i], edited[i], stored[i], true);
          add(nullptr, i, std::move(child));
          continue;
        }
        const Json* kept = nullptr;
        Json built = place.rebuildElement(opened, edited, stored, i, kept);
        if (kept == &stored[i]) {
          inner += bsonMemberBytes(key, bsonValueBytes(stored[i]));
          continue;
        }
        add(nullptr, i, kept ? wholeOf(kept, stored[i]) : wholeOf(std::move(built), stored[i]));
      }
    } else {
      MemberIndex openedMembers(opened), storedMembers(stored), editedMembers(edited);
      size_t index = 0;
      for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
        const Json* o = openedMembers.find(it.key());
        const Json* s = storedMembers.find(it.key());
        if (o && s) {
          add(&it.key(), index,
              patchOf(place, pathBytes + 1 + it.key().size(), *o, it.value(), *s, true));
        } else {
          add(&it.key(), index, placedOf(place, it.value()));
        }
      }
      for (auto it = opened.begin(); it != opened.end(); ++it) {
        if (editedMembers.contains(it.key()) || !storedMembers.find(it.key())) continue;
        partBytes += bsonMemberBytes(pathBytes + 1 + it.key().size(), bsonStringBytes(0));
        out.parts.push_back(Part{&it.key(), Patch(), 0, true});
      }
    }
    out.wholeBytes = bsonDocumentBytes(inner);
    if (out.parts.empty() || partBytes < bsonMemberBytes(pathBytes, out.wholeBytes)) {
      out.bytes = partBytes;
      return out;
    }
    // Whole, made of its parts: one sent by its own parts is made whole here, once.
    std::vector<Part> parts = std::move(out.parts);
    out.parts.clear();
    size_t next = 0;
    auto partAt = [&](size_t index) -> Part* {
      return next < parts.size() && !parts[next].removed && parts[next].index == index
                 ? &parts[next++]
                 : nullptr;
    };
    // A part sent by parts has its opened and stored values; one sent whole need not.
    auto take = [&](Part& part, const Json* o, const Json& e, const Json* s) {
      return part.patch.whole ? std::move(*part.patch.whole) : builtPiece(place.rebuild(*o, e, *s));
    };
    // The stored elements and members it keeps are written from the stored value, not copied.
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
      std::vector<const std::string*>& keys = whole.of->keys;
      keys.reserve(edited.size());
      MemberIndex openedMembers(opened), storedMembers(stored);
      size_t index = 0;
      for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
        const Json* s = storedMembers.find(it.key());
        Part* part = partAt(index);
        keys.push_back(&it.key());
        wholeParts.push_back(part ? take(*part, openedMembers.find(it.key()), it.value(), s)
                                  : storedPiece(s));
      }
    }
    out.whole = std::move(whole);
    return out;
  }

  // `patch`, sent whole, at `path`, which outlives the update's text.
  void addSet(std::string_view path, Patch&& patch) {
    set.push_back(SetMember{path, std::move(*patch.whole)});
    setBytes += bsonMemberBytes(path.size(), patch.wholeBytes);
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
  std::vector<std::string_view> absentPaths() const {
    std::vector<std::string_view> paths;
    paths.reserve(absent.size());
    for (size_t i : absent) paths.push_back(touched[i]);
    return paths;
  }

  // Sets and unsets the parts of `patch` at their paths under `path`, which is restored.
  void send(std::string& path, Patch& patch) {
    const size_t base = path.size();
    for (Part& part : patch.parts) {
      path += '.';
      if (part.name) {
        path += *part.name;
      } else {
        path += std::to_string(part.index);
      }
      if (part.removed) {
        addUnset(partPaths.emplace_back(path));
      } else if (part.patch.whole) {
        addSet(partPaths.emplace_back(path), std::move(part.patch));
      } else {
        send(path, part.patch);
      }
      path.resize(base);
    }
  }

  // The array changed at `c` by its changed parts (patchOf), or false where it is no array
  // edited in place.
  bool setElements(Placement& place, const Change& c, std::string_view at) {
    if (!place.rebuildsElements(*c.opened, *c.edited, *c.stored) ||
        c.edited->size() != c.stored->size()) {
      return false;
    }
    Patch patch = patchOf(place, at.size(), *c.opened, *c.edited, *c.stored, false);
    if (patch.whole) {
      addSet(at, std::move(patch));
      return true;
    }
    std::string path(at);
    send(path, patch);
    return true;
  }
};

}  // namespace

struct SaveDraft::Parsed {
  std::string openedText;
  // The opened document with its _id; the edited one without.
  Json opened, edited;
  // The edited text, where it holds literals (to say where one is refused).
  std::string literalsText;
};

namespace {

// A top-level member the update would have to set or unset by a name it cannot: why, at the
// name's place in the edited text, or "". Deeper, such a member goes inside its parent's value,
// which is sent whole.
std::string unsettableMember(const Json& opened, const Json& edited, const std::string& text) {
  MemberIndex openedMembers(opened), editedMembers(edited);
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    const char* why = unsettableName(it.key());
    if (!why) continue;
    if (const Json* o = openedMembers.find(it.key()); o && sameValue(*o, it.value())) continue;
    const size_t at = topLevelNameAt(text, it.key());
    const std::string place = at == std::string::npos ? "" : " " + platform::jsonPlace(text, at);
    return "Save failed: the member name " + platform::jsonQuoted(it.key()) + place + " " + why +
           "; the member cannot be saved by that name";
  }
  for (auto it = opened.begin(); it != opened.end(); ++it) {
    const char* why = unsettableName(it.key());
    if (it.key() == "_id" || !why || editedMembers.contains(it.key())) continue;
    return "Save failed: the member " + platform::jsonQuoted(it.key()) +
           " was removed from the text, but its name " + why +
           "; the member cannot be removed by that name";
  }
  return "";
}

}  // namespace

SaveDraft draftDocumentSave(const std::string& openedText, const std::string& editedText) {
  SaveDraft draft;
  const bool literals = openedText.find("$numberDecimal") != std::string::npos;
  std::optional<Json> edited = save::parseEdited(editedText, literals, draft.error);
  if (!edited) return draft;
  Json opened = save::readJson(openedText);
  if (!opened.is_object()) {
    draft.error = "Save failed: the opened document could not be read";
    return draft;
  }
  if (edited->contains("_id")) {
    // The opened _id is as stored (canonical Extended JSON); a typed one is read after it.
    auto id = opened.find("_id");
    const Json openedId = id != opened.end() ? *id : Json();
    bool same = false;
    try {
      same = sameValue(convert((*edited)["_id"], &openedId), openedId);
    } catch (const NumberRefused&) {
      // A number no type of the stored _id holds is another _id.
    }
    if (!same) {
      draft.error = "Save failed: a document's _id cannot be changed";
      return draft;
    }
    edited->erase("_id");
  }
  // The model of the opened document keeps one of the two values of a name it gives twice: a
  // plan made from it would not store the text the user chose.
  if (auto twice = platform::mongo_repeated_name(openedText)) {
    draft.error = "Save failed: the stored document gives the name " +
                  platform::jsonQuoted(*twice) +
                  " twice in one object, which an update cannot tell apart; it cannot be saved, "
                  "only deleted";
    return draft;
  }
  if (std::string refusal = unsettableMember(opened, *edited, editedText); !refusal.empty()) {
    draft.error = std::move(refusal);
    return draft;
  }
  draft.parsed = std::make_shared<SaveDraft::Parsed>(SaveDraft::Parsed{
      openedText, std::move(opened), std::move(*edited), literals ? editedText : std::string()});
  return draft;
}

SavePlan planDocumentSave(const std::string& openedText, const std::string& editedText,
                          const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact) {
  return planDocumentSave(draftDocumentSave(openedText, editedText), storedShown, storedExact,
                          openedExact);
}

namespace {

SavePlan planFromDraft(const SaveDraft& draft, const std::optional<std::string>& storedShown,
                       const std::optional<std::string>& storedExact,
                       const std::optional<std::string>& openedExact) {
  SavePlan plan;
  if (!draft.error.empty() || !draft.parsed) {
    plan.error = draft.error.empty() ? "Save failed: nothing to save" : draft.error;
    return plan;
  }
  const Json& opened = draft.parsed->opened;
  const Json& edited = draft.parsed->edited;
  const bool freshRead = storedShown && storedExact;
  Json stored = freshRead ? readJson(*storedExact) : convert(opened, nullptr);
  if (!stored.is_object()) {
    plan.error = "Save failed: the stored document could not be read";
    return plan;
  }

  // First what the edit took away, wherever it stood; then the update, in which a value moved
  // elsewhere keeps its stored form. Members are set by their paths while those fit; where the
  // statement would still pass what the driver sends (deep paths, each parent on the way
  // guarded), every changed member of the top level is set whole instead.
  std::optional<UpdateBuilder> builder;
  ValueGuards::Written written;
  std::optional<Json> shown, before;  // the stored document's texts, where they are not the opened
  for (const size_t pathBudget : {ChangeFinder::kPathBudget, size_t{0}}) {
    // A first try's texts, too large, go before the second is made.
    written = {};
    builder.emplace();
    {
      Placement placement;
      std::vector<Change> changes;
      PathList paths;
      {
        ChangeFinder finder(placement, pathBudget);
        finder.members("", opened, edited, stored);
        changes = std::move(finder.changes);
        paths = std::move(finder.paths);
      }
      placement.pair();
      builder->build(placement, changes, std::move(paths));
      // What the pairing held goes before the guards and the update are written.
    }
    if (builder->set.empty() && builder->unset.empty()) return plan;
    // Every path is set, unset or guarded once: the members of one object have distinct names, a
    // member is either added or removed, and no touched path lies inside another.
    builder->parents = parentsOf(builder->touched);

    if (freshRead) {
      // The values the update changes or rebuilds are taken from the stored document read just
      // now: at those paths it must still be what the user opened, types included (Int64 5 and
      // Int32 5 show alike, so do null and NaN). Anything else may have changed; it is left as
      // is. Read as it is stored now when it has not changed since it was opened.
      const bool sameText = *storedShown == draft.parsed->openedText;
      const bool sameExact = openedExact && *openedExact == *storedExact;
      // The client form is compared only where the exact one opened is not known: each is read
      // from the same BSON, so the exact forms stand for both.
      if (!openedExact && !sameText && !shown) shown = readJson(*storedShown);
      if (openedExact && !sameExact && !before) before = readJson(*openedExact);
      if ((shown && !shown->is_object()) || (before && !before->is_object())) {
        plan.error = "Save failed: the stored document could not be read";
        return plan;
      }
      // Read again exactly as opened in both forms, it holds what was opened at every path (the
      // walk went through documents only).
      const bool unchanged = sameText && sameExact;
      if (!unchanged &&
          !stillAsOpened(builder->touched, opened,
                         openedExact ? nullptr
                         : sameText  ? &opened
                                     : &*shown,
                         openedExact ? (sameExact ? &stored : &*before) : nullptr, &stored)) {
        plan.error = kChangedOnServer;
        return plan;
      }
    }
    // Without a fresh read nothing stands in for a loosened guard.
    // The _id filter goes to the server beside the guards, in the stored value's form.
    auto id = stored.find("_id");
    written = builder->values.write(builder->absentPaths(), builder->parents, Json::object(),
                                    builder->updateBytes(), freshRead,
                                    id != stored.end() ? &*id : nullptr);
    if (written.bytes <= kStatementLimit) break;
  }
  plan.guards = std::move(written.text);
  // What the guards were written from goes before the update is; the update's paths stay.
  builder->parents = {};
  builder->absent = {};
  std::string& update = plan.update;
  // Room at once, as for the guards (guards.cpp).
  update.reserve(3 * builder->updateBytes());
  update = "{";
  if (!builder->set.empty()) {
    // Each value goes as it is written: the stored ones taken whole are the stored document's.
    update += R"("$set":{)";
    for (UpdateBuilder::SetMember& member : builder->set) {
      if (update.back() != '{') update += ',';
      appendJsonString(update, member.path);
      update += ':';
      UpdateBuilder::appendPiece(update, member.value);
      member = UpdateBuilder::SetMember();
    }
    update += '}';
  }
  if (!builder->unset.empty()) {
    if (update.size() > 1) update += ',';
    update += R"("$unset":{)";
    for (std::string_view path : builder->unset) {
      if (update.back() != '{') update += ',';
      appendJsonString(update, path);
      update += R"(:"")";
    }
    update += '}';
  }
  update += '}';
  return plan;
}

}  // namespace

SavePlan planDocumentSave(const SaveDraft& draft, const std::optional<std::string>& storedShown,
                          const std::optional<std::string>& storedExact,
                          const std::optional<std::string>& openedExact) {
  try {
    return planFromDraft(draft, storedShown, storedExact, openedExact);
  } catch (const NumberRefused& refused) {
    // A number typed for a member whose type cannot hold it as typed.
    SavePlan plan;
    plan.error =
        "Invalid JSON: " + platform::jsonNumberRefusal(draft.parsed->literalsText, refused.at,
                                                       refused.length, refused.fault);
    return plan;
  }
}

std::string guardedFilter(const std::string& idFilter, const SavePlan& plan) {
  if (plan.guards.size() <= 2 || idFilter.size() < 2 || idFilter.back() != '}') return idFilter;
  // Both are compact objects: {"_id":...} and {"path":...,...} become one.
  return idFilter.substr(0, idFilter.size() - 1) + "," + plan.guards.substr(1);
}

}  // namespace korvane::save
