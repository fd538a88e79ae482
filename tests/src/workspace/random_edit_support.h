// Seeded random documents of every BSON type and random edits of the panel's text: leaf
// changes, renames, moves between levels, deletions, additions, array edits of unchanged
// length and arrays edited as lists (elements removed, inserted, reordered, sorted, and edited
// inside), several at once. Each edit says what it means for the stored document, so a test can
// compare what a save stored with the document the edit means, type by type.
//
// The edits leave nothing to guess: a value that is renamed, moved or deleted has a text no other
// value of another type shows, and moves to no other element of an array it is in; a value whose
// text changed stays where it was (numbers of the kind they replace), of a text no value was
// opened with; an array either changes length or has its leaves edited, not both; a document or
// array edited inside a list keeps a value no other element holds; what is added is of a text no
// stored value has.
#pragma once

#include <bson/bson.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

using OJson = nlohmann::ordered_json;

// A value of the document as both the panel shows it and the server stores it.
struct EditNode {
  enum class Kind { Document, Array, Leaf } kind = Kind::Leaf;
  std::vector<std::pair<std::string, EditNode>> members;  // Document
  std::vector<EditNode> elements;                         // Array
  OJson shown, stored;                                    // Leaf: client form, canonical form
  bool edited = false, editedInside = false;

  // Built from the canonical form and the client form of the same value.
  static EditNode from(const OJson& stored, const OJson& shown) {
    EditNode n;
    const bool wrapper = stored.is_object() && !stored.empty() && stored.begin().key()[0] == '$';
    if (stored.is_object() && !wrapper && shown.is_object()) {
      n.kind = Kind::Document;
      for (auto it = stored.begin(); it != stored.end(); ++it) {
        n.members.emplace_back(it.key(), from(*it, shown.at(it.key())));
      }
    } else if (stored.is_array() && shown.is_array() && stored.size() == shown.size()) {
      n.kind = Kind::Array;
      for (size_t i = 0; i < stored.size(); ++i) n.elements.push_back(from(stored[i], shown[i]));
    } else {
      n.shown = shown;
      n.stored = stored;
    }
    return n;
  }
  OJson render(bool canonical) const {
    if (kind == Kind::Document) {
      OJson out = OJson::object();
      for (const auto& [k, v] : members) out[k] = v.render(canonical);
      return out;
    }
    if (kind == Kind::Array) {
      OJson out = OJson::array();
      for (const auto& e : elements) out.push_back(e.render(canonical));
      return out;
    }
    return canonical ? stored : shown;
  }
};

inline std::string base64Of(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// `doc` (Extended JSON) as libbson writes it canonically, read back without member order: two
// documents that store the same values of the same types compare equal.
inline nlohmann::json canonicalUnordered(const std::string& doc) {
  bson_error_t err;
  bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(doc.data()),
                                 static_cast<ssize_t>(doc.size()), &err);
  if (!b) return nlohmann::json("unreadable: " + std::string(err.message) + " in " + doc);
  char* text = bson_as_canonical_extended_json(b, nullptr);
  nlohmann::json out = nlohmann::json::parse(text);
  bson_free(text);
  bson_destroy(b);
  return out;
}

class RandomEdits {
 public:
  // `everyType`: NaN, infinities, -0, Decimal128, min and max keys and arrays in arrays too,
  // which the test server does not store.
  RandomEdits(uint32_t seed, bool everyType) : random_(seed), everyType_(everyType) {}

  // A random document in canonical Extended JSON, with an ObjectId _id.
  OJson document() {
    OJson doc = withId();
    const size_t n = 2 + pick(6);
    for (size_t i = 0; i < n; ++i) doc[key()] = value(0);
    // Always one array of numbers of several kinds.
    OJson numbers = OJson::array();
    for (size_t i = 0, count = 2 + pick(4); i < count; ++i) numbers.push_back(number());
    doc[key()] = numbers;
    // Now and then a list of records of the same member names, and arrays of numbers in an
    // array: what a user sorts, trims and edits as a list.
    if (pick(2)) doc[key()] = records();
    if (everyType_ && pick(2)) doc[key()] = arraysOfNumbers();
    return doc;
  }

  // A document of lists: documents of the same member names, numbers, and arrays of numbers in an
  // array where every type is asked for.
  OJson listsDocument() {
    OJson doc = withId();
    doc[key()] = records();
    OJson numbers = OJson::array();
    for (size_t i = 0, count = 2 + pick(4); i < count; ++i) numbers.push_back(number());
    doc[key()] = numbers;
    if (everyType_) doc[key()] = arraysOfNumbers();
    return doc;
  }

  // 1 or 2 of its lists edited as lists (reshape), most of the documents and arrays in them
  // edited inside.
  void editLists(EditNode& root, std::vector<std::string>& what) {
    gone_.clear();
    opened_.clear();
    texts(root, opened_);
    insideOdds_ = 4;
    for (size_t i = 0, n = 1 + pick(2); i < n; ++i) {
      std::vector<EditNode*> path;
      std::vector<Place> values;
      std::vector<std::pair<EditNode*, std::vector<EditNode*>>> containers;
      places(root, path, values, containers);
      reshape(containers, what);
    }
    insideOdds_ = 2;
  }

  // 1 to 4 edits of `root` (the document without _id), each of another value.
  void edit(EditNode& root, std::vector<std::string>& what) {
    gone_.clear();
    opened_.clear();
    texts(root, opened_);
    const size_t n = 1 + pick(4);
    for (size_t i = 0; i < n; ++i) {
      for (int attempt = 0; attempt < 8; ++attempt) {
        if (editOnce(root, what)) break;
      }
    }
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  int64_t between(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(random_);
  }
  std::string key() { return "k" + std::to_string(next_++); }

  // Int32s in this range are what is added, so no stored value has their text.
  static constexpr int64_t kAddedFrom = 1500000000, kAddedTo = 1600000000;
  int64_t storedInteger(int64_t lo, int64_t hi) {
    int64_t v = between(lo, hi);
    return v >= kAddedFrom && v < kAddedTo ? v - kAddedFrom : v;
  }

  OJson number() {
    switch (pick(3)) {
      case 0: {
        const int64_t edges[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max()};
        int64_t v = pick(3) == 0 ? edges[pick(5)] : storedInteger(-1000, 1000);
        return {{"$numberInt", std::to_string(v)}};
      }
      case 1: {
        const int64_t edges[] = {5,
                                 -3,
                                 int64_t{1} << 40,
                                 (int64_t{1} << 53) + 1,
                                 std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
        int64_t v = pick(2) == 0 ? edges[pick(6)] : storedInteger(-100000, 100000);
        return {{"$numberLong", std::to_string(v)}};
      }
      default: {
        std::vector<std::string> doubles = {"1.0",    "-2.5", "0.1",       "1e+300",
                                            "5e-324", "3.0",  "123456.125"};
        if (everyType_) {
          for (const char* special : {"NaN", "Infinity", "-Infinity", "-0.0"}) {
            doubles.push_back(special);
          }
        }
        return {{"$numberDouble", doubles[pick(doubles.size())]}};
      }
    }
  }

  OJson binary(const char* subType, size_t length) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(pick(256)));
    return {{"$binary", {{"base64", base64Of(bytes)}, {"subType", subType}}}};
  }

  OJson value(int depth) {
    const size_t kinds = depth >= 3 ? 14 : 16;
    switch (pick(kinds + (everyType_ ? 2 : 0))) {
      case 0:
      case 1:
      case 2:
        return number();
      case 3: {
        const char* texts[] = {"lamp", "a \"quoted\" text", "ünïcødé ✓", "", "tab\there"};
        return std::string(texts[pick(5)]) + std::to_string(pick(3));
      }
      case 4:
        return pick(2) == 0;
      case 5:
        return nullptr;
      case 6:
        return {
            {"$date", {{"$numberLong", std::to_string(between(-1000000000000, 4000000000000))}}}};
      case 7:
        return {{"$timestamp", {{"t", between(0, 4000000000)}, {"i", between(0, 100)}}}};
      case 8: {
        char oid[25];
        std::snprintf(oid, sizeof oid, "5f%022llx",
                      static_cast<unsigned long long>(between(0, 1000000000000000)));
        return {{"$oid", oid}};
      }
      case 9:
        return binary("00", pick(4));
      case 10: {
        const char* subtypes[] = {"04", "05", "80"};
        const char* s = subtypes[pick(3)];
        return binary(s, s[1] == '4' ? 16 : 1 + pick(5));
      }
      case 11:
        return {{"$regularExpression", {{"pattern", "^a.*z$"}, {"options", pick(2) ? "i" : ""}}}};
      case 12:
        return "text" + std::to_string(next_++);
      case 13:
        return number();
      case 14: {
        OJson doc = OJson::object();
        for (size_t i = 0, n = pick(4); i < n; ++i) doc[key()] = value(depth + 1);
        return doc;
      }
      case 15: {
        OJson arr = OJson::array();
        for (size_t i = 0, n = pick(5); i < n; ++i) {
          // Mostly numbers of every kind side by side, whose places must keep their types.
          OJson v = pick(3) ? number() : value(depth + 1);
          // The test server keeps no array directly in an array.
          if (v.is_array() && !everyType_) v = number();
          arr.push_back(std::move(v));
        }
        return arr;
      }
      case 16:
        return {{"$numberDecimal", pick(2) ? "1.10" : "-123456789012345678901234.5678"}};
      default:
        return pick(2) ? OJson{{"$minKey", 1}} : OJson{{"$maxKey", 1}};
    }
  }

  OJson withId() {
    OJson doc = OJson::object();
    char oid[25];
    std::snprintf(oid, sizeof oid, "65a1b2c3d4e5f607%08x", static_cast<unsigned>(random_()));
    doc["_id"] = {{"$oid", oid}};
    return doc;
  }
  // Documents of the same member names, each named by a text of its own.
  OJson records() {
    OJson out = OJson::array();
    for (size_t i = 0, n = 2 + pick(4); i < n; ++i) {
      std::string name = "r";
      name += std::to_string(next_++);
      OJson r = {{"n", name}, {"q", number()}};
      if (pick(2)) r["t"] = value(2);
      out.push_back(std::move(r));
    }
    return out;
  }
  OJson arraysOfNumbers() {
    OJson out = OJson::array();
    for (size_t i = 0, n = 2 + pick(3); i < n; ++i) {
      OJson inner = OJson::array();
      for (size_t j = 0, m = 1 + pick(3); j < m; ++j) inner.push_back(number());
      out.push_back(std::move(inner));
    }
    return out;
  }

  // A place in the tree: a member of a document, or an element of an array.
  struct Place {
    EditNode* parent;
    size_t index;
    std::vector<EditNode*> ancestors;  // the root first, the parent last
    EditNode& node() const {
      return parent->kind == EditNode::Kind::Document ? parent->members[index].second
                                                      : parent->elements[index];
    }
  };

  // Every value and every container that no edit of this round reached.
  void places(EditNode& n, std::vector<EditNode*>& path, std::vector<Place>& values,
              std::vector<std::pair<EditNode*, std::vector<EditNode*>>>& containers) {
    if (n.edited) return;
    path.push_back(&n);
    containers.emplace_back(&n, path);
    const size_t count = n.kind == EditNode::Kind::Document ? n.members.size() : n.elements.size();
    for (size_t i = 0; i < count; ++i) {
      EditNode& child = n.kind == EditNode::Kind::Document ? n.members[i].second : n.elements[i];
      if (child.edited) continue;
      values.push_back(Place{&n, i, path});
      if (child.kind != EditNode::Kind::Leaf) places(child, path, values, containers);
    }
    path.pop_back();
  }

  static void markEditedInside(const std::vector<EditNode*>& ancestors) {
    for (EditNode* a : ancestors) a->editedInside = true;
  }

  static void texts(const EditNode& n, std::map<std::string, std::set<std::string>>& out) {
    out[n.render(false).dump()].insert(n.render(true).dump());
    for (const auto& [k, v] : n.members) texts(v, out);
    for (const auto& e : n.elements) texts(e, out);
  }
  // A value whose text no value of another type shows: wherever it lands, its type is known.
  bool unmistakable(const EditNode& root, const EditNode& n) const {
    std::map<std::string, std::set<std::string>> all = gone_;
    texts(root, all);
    return all[n.render(false).dump()].size() == 1;
  }
  static bool contains(const EditNode& outer, const EditNode* inner) {
    if (&outer == inner) return true;
    for (const auto& [k, v] : outer.members) {
      if (contains(v, inner)) return true;
    }
    for (const auto& e : outer.elements) {
      if (contains(e, inner)) return true;
    }
    return false;
  }
  // Whether the places at the ends of two paths from the root stand in different elements of an
  // array.
  static bool acrossAnArray(const std::vector<EditNode*>& a, const std::vector<EditNode*>& b) {
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    return same > 0 && same < a.size() && same < b.size() &&
           a[same - 1]->kind == EditNode::Kind::Array;
  }
  static bool hasMember(const EditNode& doc, const std::string& name) {
    return std::any_of(doc.members.begin(), doc.members.end(),
                       [&](const auto& m) { return m.first == name; });
  }
  static bool distinctElements(const EditNode& arr) {
    std::set<std::string> seen;
    for (const auto& e : arr.elements) {
      if (!seen.insert(e.render(false).dump()).second) return false;
    }
    return true;
  }

  // A new value for a leaf, of the kind of the stored one where it is a number, and of a text no
  // value was opened with: in an array, that text would read as the element that had it moved
  // there (which keeps the user's text too), and inside an element, as a value shared with it.
  void changeLeaf(EditNode& n) {
    const EditNode was = n;
    for (int attempt = 0; attempt < 16; ++attempt) {
      newLeaf(n);
      if (!opened_.count(n.shown.dump())) return;
      n = was;
    }
    n.shown = n.stored = "changed" + std::to_string(next_++);
  }
  void newLeaf(EditNode& n) {
    const std::string kind =
        n.stored.is_object() && !n.stored.empty() ? n.stored.begin().key() : "";
    const bool plainBinary = kind == "$binary" && n.stored["$binary"]["subType"] == "00";
    if (kind == "$numberInt") {
      int64_t v =
          storedInteger(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      n.shown = v;
      n.stored = {{"$numberInt", std::to_string(v)}};
    } else if (kind == "$numberLong") {
      int64_t v = pick(2) ? storedInteger(-50, 50)
                          : between(std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max());
      n.shown = v;
      n.stored = {{"$numberLong", std::to_string(v)}};
    } else if (kind == "$numberDouble" || kind == "$numberDecimal") {
      const double v = static_cast<double>(between(-4000, 4000)) + 0.125;
      n.shown = v;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", v);
      n.stored = {{kind, buf}};
    } else if (plainBinary) {
      std::vector<uint8_t> bytes;
      n.shown = OJson::array();
      for (size_t i = 0, len = pick(4); i < len; ++i) {
        bytes.push_back(static_cast<uint8_t>(pick(256)));
        n.shown.push_back(bytes.back());
      }
      n.stored = {{"$binary", {{"base64", base64Of(bytes)}, {"subType", "00"}}}};
    } else {
      n.shown = n.stored = "changed" + std::to_string(next_++);
    }
  }

  // What is added: of a text no stored value has.
  EditNode added() {
    EditNode n;
    switch (pick(4)) {
      case 0: {
        int64_t v = kAddedFrom + static_cast<int64_t>(next_++);
        n.shown = v;
        n.stored = {{"$numberInt", std::to_string(v)}};
        break;
      }
      case 1: {
        double v = static_cast<double>(next_++) + 0.0625;
        n.shown = v;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", v);
        n.stored = {{"$numberDouble", buf}};
        break;
      }
      case 2:
        n.kind = EditNode::Kind::Document;
        n.members.emplace_back(key(), added());
        break;
      default:
        n.shown = n.stored = "added" + std::to_string(next_++);
    }
    n.edited = true;
    return n;
  }

  bool editOnce(EditNode& root, std::vector<std::string>& what) {
    std::vector<EditNode*> path;
    std::vector<Place> values;
    std::vector<std::pair<EditNode*, std::vector<EditNode*>>> containers;
    places(root, path, values, containers);
    const size_t kind = pick(9);
    if (kind == 8) return reshape(containers, what);
    if (kind >= 6) {
      // Every leaf of an array changed in place, its length kept.
      std::vector<std::pair<EditNode*, std::vector<EditNode*>>> arrays;
      for (const auto& c : containers) {
        if (c.first->kind == EditNode::Kind::Array && !c.first->editedInside &&
            c.first->elements.size() > 1) {
          arrays.push_back(c);
        }
      }
      if (arrays.empty()) return false;
      auto [arr, ancestors] = arrays[pick(arrays.size())];
      for (EditNode& e : arr->elements) {
        if (e.kind != EditNode::Kind::Leaf) continue;
        changeLeaf(e);
        e.edited = true;
      }
      markEditedInside(ancestors);
      what.push_back("change the elements of an array");
      return true;
    }
    if (kind <= 3) {
      if (values.empty()) return false;
      Place p = values[pick(values.size())];
      EditNode& node = p.node();
      if (node.editedInside) return false;
      const bool inDocument = p.parent->kind == EditNode::Kind::Document;
      if (kind == 0) {
        // A leaf changed in place; an element only while its array keeps its length.
        if (node.kind != EditNode::Kind::Leaf) return false;
        changeLeaf(node);
        node.edited = true;
        markEditedInside(p.ancestors);
        what.push_back("change " + node.shown.dump());
        return true;
      }
      if (!unmistakable(root, node)) return false;
      if (kind == 1 && inDocument) {
        // Renamed where it stands.
        std::string name = key();
        what.push_back("rename " + p.parent->members[p.index].first + " to " + name);
        p.parent->members[p.index].first = name;
        node.edited = true;
        markEditedInside(p.ancestors);
        return true;
      }
      if (kind == 2 && inDocument) {
        // Moved, under its own name, into another document, not into another element of an
        // array it is in: there it would count for that element as being the one it left.
        std::vector<std::pair<EditNode*, std::vector<EditNode*>>> targets;
        for (const auto& c : containers) {
          if (c.first->kind == EditNode::Kind::Document && c.first != p.parent &&
              !contains(node, c.first) && !hasMember(*c.first, p.parent->members[p.index].first) &&
              !acrossAnArray(p.ancestors, c.second)) {
            targets.push_back(c);
          }
        }
        if (targets.empty()) return false;
        auto target = targets[pick(targets.size())];
        // Marked while both paths hold: taking a member out of a document, or adding one, moves
        // the members beside it.
        markEditedInside(p.ancestors);
        markEditedInside(target.second);
        auto member = p.parent->members[p.index];
        what.push_back("move " + member.first);
        member.second.edited = true;
        auto takeOut = [&] {
          p.parent->members.erase(p.parent->members.begin() + static_cast<long>(p.index));
        };
        // Into a document around its parent, or elsewhere, where the parent stays put.
        const bool up =
            std::find(p.ancestors.begin(), p.ancestors.end(), target.first) != p.ancestors.end();
        if (up) takeOut();
        target.first->members.push_back(std::move(member));
        if (!up) takeOut();
        return true;
      }
      if (kind == 3) {
        // Deleted: a member, or an element of an array whose elements all differ.
        texts(node, gone_);
        if (inDocument) {
          what.push_back("delete " + p.parent->members[p.index].first);
          p.parent->members.erase(p.parent->members.begin() + static_cast<long>(p.index));
        } else {
          if (p.parent->editedInside || !distinctElements(*p.parent)) return false;
          what.push_back("delete element " + std::to_string(p.index));
          p.parent->elements.erase(p.parent->elements.begin() + static_cast<long>(p.index));
          p.parent->edited = true;
        }
        markEditedInside(p.ancestors);
        return true;
      }
      return false;
    }
    // Added: a member of a document, or an element of an array (which then changes length).
    auto [container, ancestors] = containers[pick(containers.size())];
    if (container->kind == EditNode::Kind::Document) {
      std::string name = key();
      what.push_back("add " + name);
      container->members.emplace_back(name, added());
    } else {
      if (container->editedInside || !distinctElements(*container)) return false;
      const size_t at = pick(container->elements.size() + 1);
      what.push_back("insert element " + std::to_string(at));
      container->elements.insert(container->elements.begin() + static_cast<long>(at), added());
      container->edited = true;
    }
    markEditedInside(ancestors);
    return true;
  }

  // An array of distinct elements edited as a list: some removed, texts or documents inserted,
  // the rest reordered (reversed, rotated, two swapped, or sorted, by a member all its documents
  // have where there is one), and some of its documents and arrays edited inside (a member
  // changed, added or removed; an inner array reversed, grown or cut). Each one edited keeps a
  // value no other element holds, so it is the stored one most alike it wherever it lands; no
  // leaf of the array itself is edited, as the elements around it would decide its kind.
  bool reshape(std::vector<std::pair<EditNode*, std::vector<EditNode*>>>& containers,
               std::vector<std::string>& what) {
    std::vector<size_t> arrays;
    for (size_t c = 0; c < containers.size(); ++c) {
      const EditNode& a = *containers[c].first;
      if (a.kind == EditNode::Kind::Array && !a.editedInside && a.elements.size() > 1 &&
          distinctElements(a)) {
        arrays.push_back(c);
      }
    }
    if (arrays.empty()) return false;
    auto& [arr, ancestors] = containers[arrays[pick(arrays.size())]];
    // How many elements hold each text, as themselves or inside.
    std::map<std::string, size_t> holders;
    for (const EditNode& e : arr->elements) {
      std::map<std::string, std::set<std::string>> held;
      texts(e, held);
      for (const auto& h : held) ++holders[h.first];
    }
    std::string trail = "edit an array as a list:";
    auto say = [&](const std::string& step) { trail += (trail.back() == ':' ? " " : ", ") + step; };
    std::vector<EditNode> kept;
    const size_t n = arr->elements.size();
    for (size_t i = 0; i < n; ++i) {
      EditNode& e = arr->elements[i];
      if (pick(4) == 0 && kept.size() + (n - i - 1) > 0) {
        texts(e, gone_);
        say("remove " + std::to_string(i));
        continue;
      }
      if (e.kind != EditNode::Kind::Leaf && pick(insideOdds_) != 0) {
        const std::string how = editInside(e, holders);
        if (!how.empty()) say(how + " in " + std::to_string(i));
      }
      kept.push_back(std::move(e));
    }
    switch (kept.size() > 1 ? pick(5) : 0) {
      case 1:
        std::reverse(kept.begin(), kept.end());
        say("reversed");
        break;
      case 2:
        std::rotate(kept.begin(), kept.begin() + static_cast<long>(1 + pick(kept.size() - 1)),
                    kept.end());
        say("rotated");
        break;
      case 3: {
        const size_t a = pick(kept.size()), b = (a + 1 + pick(kept.size() - 1)) % kept.size();
        std::swap(kept[a], kept[b]);
        say("two swapped");
        break;
      }
      case 4: {
        // By a member every element has, or by the elements' own texts.
        std::string by;
        if (kept.front().kind == EditNode::Kind::Document) {
          for (const auto& [name, v] : kept.front().members) {
            if (std::all_of(kept.begin(), kept.end(), [&](const EditNode& e) {
                  return e.kind == EditNode::Kind::Document && hasMember(e, name);
                })) {
              by = name;
              break;
            }
          }
        }
        auto textOf = [&](const EditNode& e) {
          if (by.empty()) return e.render(false).dump();
          for (const auto& [name, v] : e.members) {
            if (name == by) return v.render(false).dump();
          }
          return std::string();
        };
        std::stable_sort(kept.begin(), kept.end(), [&](const EditNode& a, const EditNode& b) {
          return textOf(a) < textOf(b);
        });
        say(by.empty() ? "sorted" : "sorted by " + by);
        break;
      }
      default:
        break;
    }
    for (size_t i = 0, inserts = pick(3); i < inserts || kept.size() == n; ++i) {
      const size_t at = pick(kept.size() + 1);
      kept.insert(kept.begin() + static_cast<long>(at), insertedElement());
      say("insert at " + std::to_string(at));
    }
    arr->elements = std::move(kept);
    arr->edited = true;
    markEditedInside(ancestors);
    what.push_back(trail);
    return true;
  }

  // A text or a document of one member, of a text no stored value has: neither a number, whose
  // kind the elements taken away around it would decide.
  EditNode insertedElement() {
    EditNode n;
    if (pick(2)) {
      n.kind = EditNode::Kind::Document;
      n.members.emplace_back(key(), added());
    } else {
      n.shown = n.stored = "added" + std::to_string(next_++);
    }
    n.edited = true;
    return n;
  }

  // One edit inside the document or array `e`, an element of an array whose elements hold the
  // texts `holders` counts, that keeps one of its values no other element holds; what it did,
  // or nothing.
  std::string editInside(EditNode& e, const std::map<std::string, size_t>& holders) {
    const bool inDocument = e.kind == EditNode::Kind::Document;
    const size_t count = inDocument ? e.members.size() : e.elements.size();
    auto child = [&](size_t j) -> EditNode& {
      return inDocument ? e.members[j].second : e.elements[j];
    };
    std::vector<size_t> own;
    for (size_t j = 0; j < count; ++j) {
      if (holders.at(child(j).render(false).dump()) == 1) own.push_back(j);
    }
    // An inner array's elements must differ for a move of one to be told.
    if (own.empty() || (!inDocument && !distinctElements(e))) return "";
    const size_t keep = own[pick(own.size())];
    std::vector<size_t> others;
    for (size_t j = 0; j < count; ++j) {
      if (j != keep) others.push_back(j);
    }
    std::string how;
    switch (pick(3)) {
      case 0:
        if (inDocument) {
          std::vector<size_t> leaves;
          for (size_t j : others) {
            if (child(j).kind == EditNode::Kind::Leaf) leaves.push_back(j);
          }
          if (leaves.empty()) return "";
          EditNode& leaf = child(leaves[pick(leaves.size())]);
          changeLeaf(leaf);
          leaf.edited = true;
          how = "change a member";
        } else {
          if (count < 2) return "";
          std::reverse(e.elements.begin(), e.elements.end());
          how = "reverse";
        }
        break;
      case 1:
        if (inDocument) {
          e.members.emplace_back(key(), added());
          how = "add a member";
        } else {
          EditNode text;
          text.shown = text.stored = "added" + std::to_string(next_++);
          text.edited = true;
          e.elements.insert(e.elements.begin() + static_cast<long>(pick(count + 1)), text);
          how = "insert";
        }
        break;
      default: {
        if (others.empty()) return "";
        const size_t j = others[pick(others.size())];
        texts(child(j), gone_);
        if (inDocument) {
          e.members.erase(e.members.begin() + static_cast<long>(j));
        } else {
          e.elements.erase(e.elements.begin() + static_cast<long>(j));
        }
        how = "remove";
      }
    }
    e.editedInside = true;
    return how;
  }

  std::mt19937 random_;
  bool everyType_;
  // One in this many documents and arrays of a list edited as a list is left as it was inside.
  size_t insideOdds_ = 2;
  // The texts of what this round deleted, and of what the document was opened with, with their
  // types.
  std::map<std::string, std::set<std::string>> gone_, opened_;
  size_t next_ = 0;
};

// One random edit of an opened document: the panel text it types, the stored document it means
// (with the _id), and what it did, for a failure's trace.
struct RandomEdit {
  std::string edited;
  OJson expected;
  std::string trail;
};
// `exact` and `shown` are the opened document in canonical Extended JSON and as the panel shows
// it, both with their _id.
// `lists`: only its lists edited, as lists (RandomEdits::editLists).
inline RandomEdit randomEdit(RandomEdits& random, OJson exact, OJson shown, bool lists = false) {
  const OJson id = exact["_id"];
  exact.erase("_id");
  shown.erase("_id");
  EditNode root = EditNode::from(exact, shown);
  std::vector<std::string> what;
  if (lists) {
    random.editLists(root, what);
  } else {
    random.edit(root, what);
  }
  RandomEdit out;
  out.expected = root.render(true);
  out.expected["_id"] = id;
  out.edited = root.render(false).dump(2);
  for (const auto& w : what) out.trail += w + "; ";
  return out;
}

}  // namespace korvane::testing
