// Donors and new values for the pairing's parts, numbered as the placement numbers them: values
// given by their parent's path, name and position, and the pairs a part gives told back as paths.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/save/pairing.h"
#include "src/save/value_ids.h"
#include "src/save/values.h"

namespace korvane::save::pairing::testing {

// Where a value stands: its parent's dotted path ("" for the top level), its name, its position.
struct At {
  std::string parent, key;
  size_t position = 0;
};

class Fixture {
 public:
  // `value` was taken away at `at`.
  void takeAway(const At& at, const Json& value) {
    const Json& v = values_.emplace_back(value);
    donate(v, siteOfPath(at.parent), nameOf(at.key), at.position, kNone, path(at));
  }
  // `value` stands at `at`, where the opened text had nothing.
  void place(const At& at, const Json& value) {
    placed_.push_back(
        Placed{&values_.emplace_back(value), siteOfPath(at.parent), at.key, at.position, path(at)});
  }

  // The pairs `parts` give, in their order, each "new value <- donor" by their paths.
  using Part = std::function<void(const Sides&, Ledger&)>;
  std::vector<std::string> pairs(const std::vector<Part>& parts) {
    newValues_.clear();
    for (const Placed& p : placed_) {
      collect(*p.value, p.parent, foundName(p.key), p.position, kNone, p.path);
    }
    const Sides sides(donors_, newValues_);
    Ledger::Given given;
    Ledger ledger(sides, given);
    for (const Part& part : parts) part(sides, ledger);
    std::vector<std::string> out;
    for (const auto& [edited, stored] : given)
      out.push_back(pathOf_[edited] + " <- " + pathOf_[stored]);
    return out;
  }

 private:
  struct Placed {
    const Json* value;
    uint32_t parent;
    std::string key;
    size_t position;
    std::string path;
  };
  static std::string path(const At& at) {
    return at.parent.empty() ? at.key : at.parent + "." + at.key;
  }
  static bool container(const Json& v) { return isDocument(v) || v.is_array(); }

  uint32_t nameOf(const std::string& name) {
    return names_.try_emplace(name, static_cast<uint32_t>(names_.size())).first->second;
  }
  uint32_t foundName(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? kNoName : it->second;
  }
  uint32_t siteOf(uint32_t parent, uint32_t name) {
    // Site 0 is the top level's.
    return sites_.try_emplace({parent, name}, static_cast<uint32_t>(sites_.size() + 1))
        .first->second;
  }
  uint32_t foundSite(uint32_t parent, uint32_t name) const {
    auto it = sites_.find({parent, name});
    return it == sites_.end() ? kNoName : it->second;
  }
  uint32_t siteOfPath(const std::string& path) {
    uint32_t site = 0;
    for (size_t at = 0; at < path.size();) {
      size_t dot = path.find('.', at);
      if (dot == std::string::npos) dot = path.size();
      site = siteOf(site, nameOf(path.substr(at, dot - at)));
      at = dot + 1;
    }
    return site;
  }

  uint32_t donate(const Json& v, uint32_t parent, uint32_t name, size_t position, uint32_t outer,
                  const std::string& path) {
    const auto self = static_cast<uint32_t>(donors_.size());
    const uint32_t depth = outer == kNone ? 1 : donors_[outer].depth + 1;
    donors_.push_back(Donor{&v, parent, name, static_cast<uint32_t>(position), 0, outer, 0, depth,
                            v.is_array(), kNone});
    pathOf_[&v] = path;
    uint32_t id;
    if (container(v)) {
      const uint32_t site = siteOf(parent, name);
      std::vector<uint32_t> inner;
      size_t index = 0;
      for (auto it = v.begin(); it != v.end(); ++it, ++index) {
        const std::string key = v.is_array() ? std::to_string(index) : it.key();
        inner.push_back(donate(*it, site, nameOf(key), index, self, path + "." + key));
      }
      id = ids_.of(v, inner);
    } else {
      id = ids_.of(v);
    }
    donors_[self].id = id;
    donors_[self].end = static_cast<uint32_t>(donors_.size());
    return id;
  }
  uint32_t collect(const Json& v, uint32_t parent, uint32_t name, size_t position, uint32_t up,
                   const std::string& path) {
    const auto node = static_cast<uint32_t>(newValues_.size());
    newValues_.push_back(NewValue{&v, parent, name, static_cast<uint32_t>(position), up, 0, 0});
    pathOf_[&v] = path;
    uint32_t id;
    if (container(v)) {
      const uint32_t site = foundSite(parent, name);
      std::vector<uint32_t> inner;
      size_t index = 0;
      for (auto it = v.begin(); it != v.end(); ++it, ++index) {
        const std::string key = v.is_array() ? std::to_string(index) : it.key();
        inner.push_back(collect(*it, site, foundName(key), index, node, path + "." + key));
      }
      id = ids_.of(v, inner);
    } else {
      id = ids_.of(v);
    }
    newValues_[node].id = id;
    newValues_[node].end = static_cast<uint32_t>(newValues_.size());
    return id;
  }

  std::deque<Json> values_;  // kept where they are: donors and new values point at them
  std::map<std::string, uint32_t> names_;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> sites_;
  ValueIds ids_;
  std::vector<Donor> donors_;
  std::vector<NewValue> newValues_;
  std::vector<Placed> placed_;
  std::map<JsonPtr, std::string> pathOf_;
};

// A row of a part's table: what the edit took away and placed (values as JSON text), and the
// pairs the part gives, in their order.
struct Case {
  std::string what;
  std::vector<std::pair<At, std::string>> takenAway, placed;
  std::vector<std::string> pairs;
};
inline std::vector<std::string> pairsOf(const Case& c, const std::vector<Fixture::Part>& parts) {
  Fixture f;
  for (const auto& [at, text] : c.takenAway) f.takeAway(at, Json::parse(text));
  for (const auto& [at, text] : c.placed) f.place(at, Json::parse(text));
  return f.pairs(parts);
}

}  // namespace korvane::save::pairing::testing
