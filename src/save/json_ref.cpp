/*
 * Turns parse events into a tape of nodes, and answers the same questions of a value on a tape as
 * of one in the model: find, copy, compare, write. The builder appends nodes as values arrive and
 * holds names and distances to children on stacks; closing a container moves its part of them into
 * the tape. Until finish() runs, nodes hold offsets, since the buffers may still move; only then
 * may a handle read strings, members or elements. Copying, comparing and writing recurse through
 * type(), size(), keyAt() and at(), which hide whether a value is folded, flat or in the model.
 */
#include "src/save/json_ref.h"

#include <algorithm>
#include <cstring>

#include "platform/mongo/extended_json_tape.h"
#include "platform/mongo/json_model.h"
#include "text/keyed_hash.h"

namespace korvane::save {

using Members = Json::object_t::Container;

std::string_view JsonRef::binaryBytes() const {
  if (!onTape()) {
    const auto& bytes = model().get_binary();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return std::string_view(node()->text, node()->size);
}

uint64_t JsonRef::binarySubtype() const {
  if (!onTape()) return model().get_binary().subtype();
  // The node after a literal holds its place, put there by Builder::binary.
  return node()[1].unsignedInteger;
}

// Compares names in order, so the first of two equal names is the one found, and a miss reads
// every name. A folded wrapper is asked like any object: it has one member.
JsonRef::iterator JsonRef::find(std::string_view key) const {
  if (!is_object()) return end();
  const size_t n = size();
  for (size_t i = 0; i < n; ++i) {
    if (keyAt(i) == key) return iterator(bits_, i);
  }
  return end();
}

Json JsonRef::toJson() const {
  if (!onTape()) return model();
  switch (type()) {
    case Json::value_t::null:
      return Json();
    case Json::value_t::boolean:
      return Json(boolean());
    case Json::value_t::number_integer:
      return Json(integer());
    case Json::value_t::number_unsigned:
      return Json(unsignedInteger());
    case Json::value_t::number_float:
      return Json(number());
    case Json::value_t::string:
      return Json(std::string(str()));
    case Json::value_t::binary: {
      const std::string_view bytes = binaryBytes();
      return Json(
          Json::binary_t(std::vector<uint8_t>(bytes.begin(), bytes.end()), binarySubtype()));
    }
    case Json::value_t::object: {
      Json out = Json::object();
      const size_t n = size();
      // Through the vector beneath the ordered map, whose own emplace looks for the name among the
      // members already there: that would make a copy cost the square of the width.
      auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
      members.reserve(n);
      // For a folded wrapper at(0) is the same node seen as its string, so the copy has the full
      // {"$numberInt": "5"} again.
      for (size_t i = 0; i < n; ++i) members.emplace_back(std::string(keyAt(i)), at(i).toJson());
      return out;
    }
    case Json::value_t::array: {
      Json out = Json::array();
      const size_t n = size();
      auto& elements = out.get_ref<Json::array_t&>();
      elements.reserve(n);
      for (size_t i = 0; i < n; ++i) elements.push_back(at(i).toJson());
      return out;
    }
    default:
      return Json(Json::value_t::discarded);
  }
}

std::string JsonRef::dump() const {
  return toJson().dump();
}

bool equalAsModel(JsonRef a, JsonRef b) {
  if (!a.onTape() && !b.onTape()) return a.model() == b.model();
  const Json::value_t x = a.type(), y = b.type();
  if (a.is_number() && b.is_number() && x != y) {
    // As the model: across types by value, an integer against a double as a double.
    if (a.is_number_float() || b.is_number_float()) {
      return a.get<double>() == b.get<double>();
    }
    // The sign is tested before the cast: -1 cast to unsigned is 2^64 - 1 and would equal that
    // number.
    if (x == Json::value_t::number_unsigned)
      return b.integer() >= 0 && a.unsignedInteger() == static_cast<uint64_t>(b.integer());
    return a.integer() >= 0 && static_cast<uint64_t>(a.integer()) == b.unsignedInteger();
  }
  if (x != y) return false;
  switch (x) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.boolean() == b.boolean();
    case Json::value_t::number_integer:
      return a.integer() == b.integer();
    case Json::value_t::number_unsigned:
      return a.unsignedInteger() == b.unsignedInteger();
    case Json::value_t::number_float:
      return a.number() == b.number();
    case Json::value_t::string:
      return a.str() == b.str();
    case Json::value_t::binary:
      return a.binaryBytes() == b.binaryBytes() && a.binarySubtype() == b.binarySubtype();
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        // Place by place, so {"a":1,"b":2} and {"b":2,"a":1} differ. A folded wrapper equals the
        // same wrapper built in the model, as both answer as an object of one member.
        if (a.keyAt(i) != b.keyAt(i) || !equalAsModel(a.at(i), b.at(i))) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!equalAsModel(a.at(i), b.at(i))) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Strings and containers are written straight from the tape, with no copy of the tree in the
// model; only the remaining scalars and literals pass through a small model value.
void appendJson(std::string& out, JsonRef value) {
  if (!value.onTape()) return platform::appendJson(out, value.model());
  switch (value.type()) {
    case Json::value_t::string:
      return platform::appendJsonString(out, value.str());
    case Json::value_t::object: {
      out += '{';
      const size_t n = value.size();
      for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        platform::appendJsonString(out, value.keyAt(i));
        out += ':';
        appendJson(out, value.at(i));
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      const size_t n = value.size();
      for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        appendJson(out, value.at(i));
      }
      out += ']';
      return;
    }
    default:
      return platform::appendJson(out, value.toJson());
  }
}

JsonTape::Builder::Builder(JsonTape& tape, std::string_view text, bool namesChecked)
    : tape_(tape), checkNames_(!namesChecked) {
  const platform::ejson::Marks marks = platform::ejson::marksIn(text);
  tape_.nodes_.reserve(1 + marks.values);
  // A distance for each value; for each name its place, its bytes and a length of at most five,
  // each object's padded to a word.
  tape_.kids_.reserve(marks.values + 2 * marks.names + (marks.nameBytes + 5 * marks.names) / 4 + 1);
  // Never empty: a string's bytes are never null.
  tape_.text_.reserve(text.size() - std::min(text.size(), marks.nameBytes) + 1);
}

// Adds a node and, inside a container, notes its distance from that container's node. The
// reference returned holds only until the next node is added.
JsonNode& JsonTape::Builder::push(Json::value_t type) {
  if (!open_.empty()) {
    kids_.push_back(static_cast<uint32_t>(tape_.nodes_.size()) - open_.back());
  }
  JsonNode& n = tape_.nodes_.emplace_back();
  n.type = type;
  n.role = JsonNode::Value;
  n.wrapper = 0;
  n.size = 0;
  n.unsignedInteger = 0;
  return n;
}

bool JsonTape::Builder::null() {
  push(Json::value_t::null);
  return true;
}

bool JsonTape::Builder::boolean(bool v) {
  push(Json::value_t::boolean).boolean = v;
  return true;
}

bool JsonTape::Builder::number_integer(int64_t v) {
  push(Json::value_t::number_integer).integer = v;
  return true;
}

bool JsonTape::Builder::number_unsigned(uint64_t v) {
  push(Json::value_t::number_unsigned).unsignedInteger = v;
  return true;
}

bool JsonTape::Builder::number_float(double v, const std::string&) {
  push(Json::value_t::number_float).number = v;
  return true;
}

bool JsonTape::Builder::text(Json::value_t type, std::string_view v) {
  JsonNode& n = push(type);
  n.size = static_cast<uint32_t>(v.size());
  // An offset, not a pointer: the insertion below may move the buffer. finish() adds its address.
  n.unsignedInteger = tape_.text_.size();
  tape_.text_.insert(tape_.text_.end(), v.begin(), v.end());
  return true;
}

bool JsonTape::Builder::binary(Json::binary_t& v) {
  text(Json::value_t::binary, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  // Added without push(), so it is no child of the open container. In [literal, 5] the array's
  // distances are thus 1 and 3, and the array cannot be flat.
  JsonNode& place = tape_.nodes_.emplace_back();
  place.type = Json::value_t::discarded;
  place.role = JsonNode::Place;
  place.wrapper = 0;
  place.size = 0;
  place.unsignedInteger = v.has_subtype() ? v.subtype() : 0;
  return true;
}

bool JsonTape::Builder::key(std::string& k) {
  // Held until its object closes, which writes its names beside its members.
  nameAt_.push_back(static_cast<uint32_t>(names_.size()));
  names_ += k;
  // A name comes before its value is pushed, so the count of children so far is this name's
  // position. Hashing starts at position 8, which puts the hash of name i at i - 8 among its
  // object's hashes.
  if (checkNames_ && kids_.size() - kidsFrom_.back() >= kFewNames) {
    hashes_.push_back(text::keyedHash(k));
  }
  return true;
}

bool JsonTape::Builder::open(Json::value_t type) {
  // Before the container is on open_, so that its distance goes to its parent and not to itself.
  push(type);
  open_.push_back(static_cast<uint32_t>(tape_.nodes_.size() - 1));
  kidsFrom_.push_back(kids_.size());
  hashesFrom_.push_back(hashes_.size());
  namesFrom_.push_back(nameAt_.size());
  return true;
}

// A name ends where the next begins. The last one ends with names_, which holds for an object
// being closed because the objects within it have already cut theirs off.
std::string_view JsonTape::Builder::pendingName(size_t i) const {
  const size_t end = i + 1 < nameAt_.size() ? nameAt_[i + 1] : names_.size();
  return std::string_view(names_).substr(nameAt_[i], end - nameAt_[i]);
}

bool JsonTape::Builder::givesANameTwice(size_t n, size_t from, const uint64_t* later) {
  auto name = [&](size_t i) { return pendingName(from + i); };
  if (n <= kFewNames) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (name(i) == name(j)) return true;
      }
    }
    return false;
  }
  // The first few names hashed now, the others were as they were read.
  uint64_t first[kFewNames];
  for (size_t i = 0; i < kFewNames; ++i) first[i] = text::keyedHash(name(i));
  auto hash = [&](size_t i) { return i < kFewNames ? first[i] : later[i - kFewNames]; };
  // Names are read only where their hashes are equal.
  auto same = [&](size_t i, size_t j) { return hash(i) == hash(j) && name(i) == name(j); };
  size_t size = 1;
  while (size < 2 * n) size <<= 1;
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < n; ++i) {
    size_t at = hash(i) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      if (same(slots_[at] - 1, i)) return true;
    }
    slots_[at] = static_cast<uint32_t>(i + 1);
  }
  return false;
}

namespace {

uint16_t wrapperNamed(std::string_view name) {
  // From 1, since 0 stands for no wrapper.
  for (uint16_t k = 1; k < std::size(kWrapperNames); ++k) {
    if (kWrapperNames[k] == name) return k;
  }
  return 0;
}

}  // namespace

bool JsonTape::Builder::close() {
  const uint32_t at = open_.back();
  const size_t from = kidsFrom_.back(), firstName = namesFrom_.back();
  const bool object = tape_.nodes_[at].type == Json::value_t::object;
  const size_t size = kids_.size() - from;
  // Cuts the stacks back to where this container began; every way out of close() must run it, or
  // the parent would take these children and names for its own. names_ is cut before nameAt_,
  // which tells where to cut. The container's own distance, noted by its parent before that point,
  // stays.
  auto done = [&] {
    kids_.resize(from);
    hashes_.resize(hashesFrom_.back());
    hashesFrom_.pop_back();
    if (firstName < nameAt_.size()) names_.resize(nameAt_[firstName]);
    nameAt_.resize(firstName);
    namesFrom_.pop_back();
    open_.pop_back();
    kidsFrom_.pop_back();
    return true;
  };
  // A wrapper of one string, the last two nodes: its string takes its place, named by it.
  if (object && size == 1 && tape_.nodes_.size() == at + 2 &&
      tape_.nodes_[at + 1].type == Json::value_t::string && tape_.nodes_[at + 1].wrapper == 0) {
    if (const uint16_t wrapper = wrapperNamed(pendingName(firstName))) {
      JsonNode value = tape_.nodes_[at + 1];
      value.wrapper = wrapper;
      tape_.nodes_.resize(at + 1);
      // In the wrapper's own place, so the distance its parent noted still leads to it.
      tape_.nodes_[at] = value;
      return done();
    }
  }
  JsonNode& n = tape_.nodes_[at];
  n.size = static_cast<uint32_t>(size);
  if (checkNames_ && object && size > 1 && !repeated_ &&
      givesANameTwice(size, firstName, hashes_.data() + hashesFrom_.back())) {
    repeated_ = true;
  }
  const size_t k = tape_.kids_.size();
  n.unsignedInteger = k;
  // Members or elements one node each, right after it, need no distances. The top level keeps
  // them: a member left out of it (JsonDocument::erase) leaves a gap.
  bool flat = open_.size() > 1;
  // {"a":1,"b":2} has distances 1 and 2 and is flat; {"a":[1],"b":2} has 1 and 3, as the array's
  // element lies between.
  for (size_t i = 0; flat && i < size; ++i) flat = kids_[from + i] == i + 1;
  if (flat) n.role = JsonNode::Flat;
  const size_t distances = flat ? 0 : size;
  if (!object) {
    if (!flat) {
      tape_.kids_.insert(tape_.kids_.end(), kids_.begin() + static_cast<std::ptrdiff_t>(from),
                         kids_.end());
    }
    return done();
  }
  // The distances, then where each name is from the first word, then the names, each after its
  // length in seven-bit bytes.
  size_t bytes = 0;
  for (size_t i = 0; i < size; ++i) {
    const size_t length = pendingName(firstName + i).size();
    bytes += varintBytes(length) + length;
  }
  tape_.kids_.resize(k + distances + size + (bytes + 3) / 4);
  // Taken after the resize, which may move the words.
  uint32_t* block = tape_.kids_.data() + k;
  if (!flat) std::copy(kids_.begin() + static_cast<std::ptrdiff_t>(from), kids_.end(), block);
  char* out = reinterpret_cast<char*>(block);
  // In bytes from the block's start. For a flat object of "a" and "bc" the places are 8 and 10:
  // two words of places, then a length and one byte, then a length and two bytes. With distances
  // written they would be 16 and 18.
  size_t place = 4 * (distances + size);
  for (size_t i = 0; i < size; ++i) {
    const std::string_view name = pendingName(firstName + i);
    block[distances + i] = static_cast<uint32_t>(place);
    place = static_cast<size_t>(writeVarint(out + place, name.size()) - out);
    std::memcpy(out + place, name.data(), name.size());
    place += name.size();
  }
  return done();
}

// To be run once, after the last value: a second run would take the pointers for offsets. A folded
// string has type string and gets its pointer like any other.
void JsonTape::Builder::finish() {
  const char* text = tape_.text_.data();
  const uint32_t* kids = tape_.kids_.data();
  for (JsonNode& n : tape_.nodes_) {
    if (n.role == JsonNode::Place) continue;
    switch (n.type) {
      case Json::value_t::string:
      case Json::value_t::binary:
        n.text = text + n.unsignedInteger;
        break;
      case Json::value_t::object:
      case Json::value_t::array:
        n.kids = kids + n.unsignedInteger;
        break;
      default:
        break;
    }
  }
}

void JsonDocument::erase(std::string_view key) {
  if (!tape_.root()) {
    model_.erase(std::string(key));
    return;
  }
  JsonNode& root = tape_.nodes_.front();
  if (root.type != Json::value_t::object) return;
  const JsonRef doc(&root);
  const auto it = doc.find(key);
  if (it == doc.end()) return;
  // The distances and the names' places without the member's, the places one word nearer: each
  // is from the first distance, which stays where it is.
  uint32_t* kids = const_cast<uint32_t*>(root.kids);
  const size_t n = root.size, gone = it.index();
  size_t to = 0;
  for (size_t i = 0; i < 2 * n; ++i) {
    // With three members and the second gone, d0 d1 d2 p0 p1 p2 becomes d0 d2 p0 p2. Writing does
    // not overtake reading, so it is done in place. The member's nodes and name stay on the tape,
    // unreached.
    if (i % n != gone) kids[to++] = kids[i];
  }
  // keyAt() finds the places right after `size` distances, so the count has to fall together with
  // the words moved. Positions after the member are now one less, and a MemberIndex made earlier
  // no longer fits.
  --root.size;
}

}  // namespace korvane::save
