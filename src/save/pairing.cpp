// Which new value each value taken away goes to (placement.h): the new values numbered as the
// donors are, then the parts of the pairing run (pairing.h opens with an example walked through).
#include "src/save/pairing.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "src/save/by_contents.h"
#include "src/save/moved_whole.h"
#include "src/save/placement.h"
#include "src/save/shelves.h"
#include "src/save/top_down.h"

namespace korvane::save {

namespace {

// The parts: what the containers hold first, then the names, in the order of the classes they
// give; each gives the best pairs of what those before it left. A part that finds another kind of
// pair takes its place here by its classes.
using Part = void (*)(const pairing::Sides&, pairing::Ledger&);
constexpr Part kParts[] = {pairing::pairByContents, pairing::pairTopDown, pairing::pairMovedWhole,
                           pairing::pairOnShelves};

}  // namespace

class Placement::Grants {
 public:
  explicit Grants(Placement& p) : p_(p) {}
  void run();

 private:
  // `known` where the placement's passes numbered the value (ValueIds::numbered), or kNone.
  uint32_t collect(JsonRef edited, uint32_t parent, uint32_t name, size_t position, uint32_t up,
                   uint32_t known = kNone) {
    const uint32_t node = static_cast<uint32_t>(newValues_.size());
    newValues_.push_back(
        pairing::NewValue{&edited, parent, name, static_cast<uint32_t>(position), up, 0, 0});
    uint32_t id;
    if (isDocument(edited) || edited.is_array()) {
      const uint32_t site = p_.foundSite(parent, name);
      // Numbered already with all it holds: a changed element of an array was, to be matched.
      const ValueIds::Numbered* numbered = p_.ids_.numbered(edited);
      auto innerKnown = [&](size_t i) {
        return numbered ? p_.ids_.innerId(numbered->inner + i) : kNone;
      };
      std::vector<uint32_t> inner;
      if (!numbered) inner.reserve(edited.size());
      auto add = [&](uint32_t innerId) {
        if (!numbered) inner.push_back(innerId);
      };
      if (edited.is_array()) {
        for (size_t i = 0; i < edited.size(); ++i) {
          add(collect(edited[i], site, p_.foundIndexName(i), i, node, innerKnown(i)));
        }
      } else {
        size_t index = 0;
        for (auto it = edited.begin(); it != edited.end(); ++it, ++index) {
          add(collect(*it, site, p_.foundName(it.key()), index, node, innerKnown(index)));
        }
      }
      id = numbered ? numbered->id : p_.ids_.of(edited, inner);
    } else {
      id = known != kNone ? known : p_.ids_.of(edited);
    }
    newValues_[node].id = id;
    newValues_[node].end = static_cast<uint32_t>(newValues_.size());
    return id;
  }

  Placement& p_;
  std::vector<pairing::NewValue> newValues_;
};

void Placement::Grants::run() {
  {
    const std::vector<Placed> placed = std::move(p_.placed_);
    // Read to the end of the pairing: its room is made once, as many as collect() will meet.
    size_t count = 0;
    for (const Placed& c : placed) count += valuesIn(*c.edited);
    newValues_.reserve(count);
    for (const Placed& c : placed) {
      collect(*c.edited, c.parent, c.key ? p_.foundName(c.keyName()) : c.name, c.position, kNone);
    }
  }
  // Each value and name is a number from here on: what numbered them goes before the pairs are
  // looked for. Moved out rather than assigned an empty one, as a string assigned one keeps its
  // room.
  std::exchange(p_.names_, Interned());
  std::exchange(p_.indexNames_, {});
  std::exchange(p_.sites_, {});
  std::exchange(p_.ids_, ValueIds());
  const pairing::Sides sides(p_.donors_, newValues_);
  pairing::Ledger ledger(sides, p_.given_);
  for (Part part : kParts) part(sides, ledger);
  p_.rebuilt_.reserve(ledger.rebuilt().size());
  for (const auto& [n, d] : ledger.rebuilt()) {
    const Donor& donor = p_.donors_[d];
    p_.rebuilt_.push_back(
        Rebuilt{newValues_[n].edited, p_.donorOpened_[donor.opened], donor.stored});
  }
}

const Placement::Rebuilt* Placement::rebuiltFrom(JsonRef edited) const {
  auto r = std::lower_bound(
      rebuilt_.begin(), rebuilt_.end(), &edited,
      [](const Rebuilt& rebuilt, JsonPtr node) { return std::less<>()(rebuilt.edited, node); });
  return r != rebuilt_.end() && r->edited == &edited ? &*r : nullptr;
}

bool Placement::pairedApart(JsonRef edited) const {
  // A value edited where it stood is no new value: the pairing gave it nothing.
  return inRebuilt_ && (givenWhole(edited) || rebuiltFrom(edited));
}

void Placement::pair() {
  // Nothing taken away: every new value is what its text reads as, and nothing is searched.
  if (!donors_.empty() && !placed_.empty()) Grants(*this).run();
  // Looked up by node from here on. A node is given once; were it given twice, the first stands.
  std::stable_sort(given_.begin(), given_.end(),
                   [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  given_.erase(std::unique(given_.begin(), given_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               given_.end());
  given_.shrink_to_fit();
  std::sort(rebuilt_.begin(), rebuilt_.end(),
            [](const Rebuilt& a, const Rebuilt& b) { return std::less<>()(a.edited, b.edited); });
  // What collected the values goes before they are built.
  std::exchange(placed_, {});
  std::exchange(donors_, {});
  std::exchange(donorOpened_, {});
  std::exchange(names_, Interned());
  std::exchange(indexNames_, {});
  std::exchange(sites_, {});
  std::exchange(lastPath_, {});
  std::exchange(lastSites_, {});
  std::exchange(ids_, ValueIds());
}

}  // namespace korvane::save
