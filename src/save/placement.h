// Edited values in canonical Extended JSON, built from the stored document so that every value
// the user left as it was keeps its stored type:
//  - a value whose text is unchanged at its place is the stored value;
//  - a value at a place the opened text did not have (an added or renamed member, an element an
//    array gained) takes the stored form of a value the edit took away (a removed or renamed
//    member, an element gone from its array, anything inside them) when their texts are the
//    same. A value taken away goes to one place only, whichever the new values around it, and
//    what it held goes with it. A new document or array first takes what it shares from the
//    value taken away of its kind that shares most of what it holds, wherever either stood, and
//    one moved whole keeps what it holds (by_contents.h); else a value taken away as a whole is
//    given out first, by how its new place stands to its old one: the same place among the same
//    siblings (a rename: as many members the edit kept stand before both), then the same name (a
//    move to another level), then the same parent, then the rest, each in the order of the
//    edited text. A value inside it is ranked where its document went, by its own names inside
//    it, so it follows its document (when that document's text changed too) before any copy
//    elsewhere takes it (pairing.h), at any depth, however many equal documents beside it. A
//    value replaced by one of another kind, or wrapped in a new document or array, is taken away
//    with what it held, and its replacement's contents are new values like any other. Every other
//    new value is what its own text reads as. A new document or array given no such value is
//    matched member by member;
//  - a new document or array the pairing takes for a stored one (the one most alike it, or the
//    one a pair inside it walks up to under the same names: the same one renamed or moved) is
//    rebuilt from it as one edited where it stood: an edited member takes the kind of the member
//    of its name there, an edited element that of the one the passes below give it, and what the
//    pairing gave inside it stands;
//  - an element of an array keeps its stored form wherever it now stands in it when its text is
//    unchanged (a reorder or a sort is a move); a document or array edited is rebuilt from the
//    unused one of its kind that shares most of what it holds (alike.h), wherever it stood; one
//    that shares nothing with any is rebuilt from the one it stands in place of between elements
//    kept in order (as many new as taken away there), else from the element at its index when
//    the array's length is kept (a number or text typed where a moved one stood takes only that
//    one's kind), else from the nearest unused one of its kind, a document first from the
//    nearest unused one with its member names (the same document, moved and edited);
//  - a stored value given to a new one whose text holds the members of a document inside it in
//    another order is laid out in the text's order, each value still the stored one;
//  - anything else follows the number rules (numbers.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/save/edits.h"
#include "src/save/flat_table.h"
#include "src/save/interned.h"
#include "src/save/json_ref.h"
#include "src/save/pairing.h"
#include "src/save/value_ids.h"
#include "src/save/values.h"

namespace korvane::save {

class Placement {
 public:
  // A placement first collects, as the walk over the edit meets them, the values the edit took
  // away and the new values (vanished, placed, replaced); pair() then gives each value taken away
  // to the one new value that takes its stored form; then the new values are built (build,
  // rebuild), each from the nodes the walk met.

  // `opened` (stored as `stored`) stood at `key` of `parent` (a dotted path of names without
  // dots), at `position` (for a member, how many members the edit kept stand before it; for an
  // element, its index), and the edit took it away.
  void vanished(JsonRef opened, JsonPtr stored, std::string_view parent, std::string_view key,
                size_t position);
  // `edited` stands at `key` of `parent`, at `position` (as above), where the opened text had
  // nothing.
  void placed(JsonRef edited, std::string_view parent, std::string_view key, size_t position);
  // `edited` stands at `key` of `parent`, at `position` (as above), in place of `opened`, which
  // is stored as `stored`, edited as `kind` says (editKindOf, not None).
  void replaced(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored,
                std::string_view parent, std::string_view key, size_t position);

  // What was collected is given out.
  void pair();

  // The canonical form of a value placed, or of one replaced (with what it replaced).
  Json build(JsonRef edited);
  // The stored value a value placed takes whole, which build() copies, or null.
  JsonPtr givenWhole(JsonRef edited) const;
  // Whether build() rebuilds `edited`, a changed document or array placed, from the stored one
  // the pairing took it for, as rebuild() makes one edited where it stood.
  bool rebuildsFromStored(JsonRef edited) const { return rebuiltFrom(edited) != nullptr; }
  // The canonical form of `edited`, in place of `opened` (stored as `stored`), edited as `kind`
  // says (editKindOf): what it holds is rebuilt as the kind of each value inside it says, decided
  // where the walk meets that value.
  Json rebuild(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored);
  // Of an array rebuilt element by element (EditKind::Elements): its element `i` as rebuild()
  // makes it, or the stored element it keeps as `kept` (and null returned), so one changed
  // element of a large array costs no copy of the rest; and whether element `i` is rebuilt from
  // the element at its own index (edited where it stood).
  Json rebuildElement(JsonRef opened, JsonRef edited, JsonRef stored, size_t i, JsonPtr& kept);
  bool rebuildsAtIndex(JsonRef edited, size_t i) const;

 private:
  // Sites (where a value stands: its parent's site and its name) and names are numbered while
  // collecting, so no path is kept as text. Site 0 is the top level.
  static constexpr uint32_t kTop = 0;
  // Values taken away in the order they were met, each followed by those inside it (pairing.h).
  using Donor = pairing::Donor;
  // A new value the walk met (not those inside it). Its name is numbered once every donor is
  // known (`key`, a name of the edited document), so that names no donor has are not kept.
  // Thirty-two bytes: a wide document renamed throughout places a value for each member.
  struct Placed {
    JsonPtr edited;
    const char* key;  // or null, and `name` is an element's index's
    uint32_t keyLength;
    uint32_t parent, name;
    uint32_t position;
    std::string_view keyName() const { return std::string_view(key, keyLength); }
  };
  // A name or site no donor has: equal to none.
  static constexpr uint32_t kNoName = pairing::kNoName;
  static constexpr uint32_t kNone = pairing::kNone;
  // Numbers the new values and runs the pairing's parts.
  class Grants;

  uint32_t nameOf(std::string_view name);
  uint32_t indexName(size_t index);
  uint32_t siteOf(uint32_t parent, uint32_t name);
  uint32_t siteOfPath(std::string_view path);

  // `v` and every value inside it: the donors it may give, the new values it holds.
  static size_t valuesIn(JsonRef v);
  // The id of `opened`'s value; `known` where a pass before numbered it (or kNone).
  uint32_t donate(JsonRef opened, JsonPtr stored, uint32_t parent, uint32_t name, size_t position,
                  uint32_t outer, uint32_t known = kNone);
  void claim(JsonRef edited, uint32_t parent, std::string_view key, uint32_t name, size_t position);
  // The number a name or site has, or kNoName; nothing is added.
  uint32_t foundName(std::string_view name) const;
  uint32_t foundIndexName(size_t index) const;
  uint32_t foundSite(uint32_t parent, uint32_t name) const;
  // Where a value stands: its parent's site, its name, its position.
  struct Where {
    uint32_t parent = kTop, name = 0;
    size_t position = 0;
  };
  // What `edited` takes away and places where it replaced `opened` (stored as `stored`), edited as
  // `kind` says; the other decides the kind.
  void collectAt(EditKind kind, JsonRef opened, JsonRef edited, JsonRef stored, const Where& at);
  void collectAt(JsonRef opened, JsonRef edited, JsonRef stored, const Where& at);
  void collectArray(JsonRef opened, JsonRef edited, JsonRef stored, uint32_t site);
  // The passes that find where each element of an array edited in place comes from.
  class ArrayMatch;
  // Where each element of `edited` comes from in `opened`: an element kept (moved or not), the one
  // it replaced, or none (a new value); `nested` inside an array being collected (budgets.h); the
  // ids of the opened elements into `openedIds` when asked, for their donors.
  enum class From : uint8_t { Kept, Replaced, New };
  using Source = std::pair<From, uint32_t>;
  std::vector<Source> matchElements(JsonRef opened, JsonRef edited, bool nested,
                                    std::vector<uint32_t>* openedIds = nullptr);

  ValueIds ids_;
  // How many arrays being collected stand around the one collected now, and the steps of the
  // walks that find elements wrapped in new ones, and of those that find the stored element most
  // alike a changed one, in the outermost arrays and in the others.
  size_t nesting_ = 0, outerWrapWork_ = 0, wrapWork_ = 0, outerAlikeWork_ = 0, alikeWork_ = 0;
  std::vector<Donor> donors_;
  std::vector<Placed> placed_;
  Interned names_;
  std::vector<uint32_t> indexNames_;
  // Sites by their parent's site and name.
  FlatTable<uint32_t> sites_;
  // The last path siteOfPath numbered, and the site of each of its parents with where it ends.
  std::string lastPath_;
  std::vector<std::pair<size_t, uint32_t>> lastSites_;
  // The stored form each new value takes, by its node in the edited document: sorted by node once
  // the pairing is done, as a table of nodes would take several times its pairs.
  std::vector<std::pair<JsonPtr, JsonPtr>> given_;
  // Where each element of an array edited in place, or rebuilt from a stored one, comes from, by
  // the array's node in the edited document.
  std::unordered_map<JsonPtr, std::vector<Source>> sources_;
  // Element `i` of `edited` made from where it comes from (rebuildElement).
  Json elementFrom(const Source& source, JsonRef opened, JsonRef edited, JsonRef stored, size_t i,
                   JsonPtr& kept);

  // A changed document or array placed, and the stored one the pairing took it for (pairing.h):
  // rebuilt from it as one edited where it stood, so what the user edited inside it keeps the
  // kind of what stood there. By node, sorted once the pairing is done.
  struct Rebuilt {
    JsonPtr edited;
    JsonPtr opened;
    JsonPtr stored;
  };
  std::vector<Rebuilt> rebuilt_;
  // The opened value of each donor that holds others (Donor::opened), while collecting: only
  // those are rebuilt from.
  std::vector<JsonPtr> donorOpened_;
  // Whether a rebuild is inside such a one: there a value the pairing gave, or took for another
  // stored one, is built as it says before the member of its name or the element in its place
  // gives its kind.
  bool inRebuilt_ = false;
  const Rebuilt* rebuiltFrom(JsonRef edited) const;
  bool pairedApart(JsonRef edited) const;
};

// `parent` and `key` as one dotted path.
std::string childPath(std::string_view parent, std::string_view key);

}  // namespace korvane::save
