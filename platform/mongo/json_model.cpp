#include "platform/mongo/json_model.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/mongo/json_plain_reader.h"
#include "platform/mongo/json_text.h"

namespace korvane::platform {

using Json = nlohmann::ordered_json;

namespace {

// Below this many members comparing their names with one another costs less than sorting them.
constexpr size_t kCompared = 16;

// The object's members as the vector they are: the map's operator[] takes a name.
using Members = Json::object_t::Container;

}  // namespace

std::vector<uint32_t> membersByName(const Members& members) {
  std::vector<uint32_t> order(members.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int o = memberNameOrder(members[a].first, members[b].first);
    return o < 0 || (o == 0 && a < b);
  });
  return order;
}

void appendMember(Json& object, std::string key, Json value) {
  if (!object.is_object()) object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  if (members.size() == members.capacity()) {
    // A member's name is const, so a growing object would copy its members, values and all:
    // a document built level by level would copy what it holds at every level. The values
    // are moved into the larger room instead, only their names copied. Most objects of a stored
    // text are one member (a number's wrapper): the first room is one.
    Json::object_t grown;
    grown.reserve(std::max<size_t>(1, 2 * members.size()));
    for (auto& [name, member] : members) grown.emplace_back(name, std::move(member));
    members.swap(grown);
  }
  members.emplace_back(std::move(key), std::move(value));
}

void settleMembers(Json& object) {
  if (!object.is_object() || object.size() < 2) return;
  auto& map = object.get_ref<Json::object_t&>();
  Members& members = map;
  if (members.size() <= kCompared) {
    // A few names are compared with one another, without sorting them.
    bool twice = false;
    for (size_t i = 1; i < members.size() && !twice; ++i) {
      for (size_t k = 0; k < i && !twice; ++k) twice = members[i].first == members[k].first;
    }
    if (!twice) return;
  }
  const std::vector<uint32_t> order = membersByName(members);
  // For each first place of a name given again, the place of its last value; npos for a place
  // that goes.
  constexpr uint32_t kGone = UINT32_MAX;
  std::vector<uint32_t> source;
  for (size_t from = 0; from < order.size();) {
    size_t to = from + 1;
    while (to < order.size() && members[order[to]].first == members[order[from]].first) ++to;
    if (to - from > 1) {
      if (source.empty()) {
        source.resize(members.size());
        std::iota(source.begin(), source.end(), 0u);
      }
      // In place order: the first of the run is the first place, the last the last value.
      source[order[from]] = order[to - 1];
      for (size_t k = from + 1; k < to; ++k) source[order[k]] = kGone;
    }
    from = to;
  }
  if (source.empty()) return;
  Json::object_t settled;
  settled.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (source[i] == kGone) continue;
    settled.emplace_back(members[i].first, std::move(members[source[i]].second));
  }
  map.swap(settled);
}

Json* JsonModelBuilder::place(Json v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Json& parent = *open_.back();
  if (parent.is_array()) {
    parent.push_back(std::move(v));
    return &parent.back();
  }
  appendMember(parent, std::move(key_), std::move(v));
  return &parent.get_ref<Json::object_t&>().back().second;
}

Json parseJsonModel(std::string_view text, bool allowExceptions) {
  Json out;
  JsonModelBuilder builder(out);
  if (Json::sax_parse(text, &builder)) return out;
  if (allowExceptions && builder.error()) std::rethrow_exception(builder.error());
  return Json(Json::value_t::discarded);
}

bool holdsMinusZero(std::string_view text) {
  if (text.find("-0") == std::string_view::npos) return false;
  for (size_t i = text.find_first_of("\"-"); i != std::string::npos;
       i = text.find_first_of("\"-", i)) {
    if (text[i] == '-') {
      if (i + 1 < text.size() && text[i + 1] == '0') return true;
      ++i;
      continue;
    }
    // Past the string: its closing quote is the first one no backslash escapes.
    for (i = text.find_first_of("\"\\", i + 1); i != std::string::npos && text[i] == '\\';
         i = text.find_first_of("\"\\", i + 2)) {
    }
    if (i == std::string::npos) return false;
    ++i;
  }
  return false;
}

bool fastReaderTakes(std::string_view text) {
  // Escapes (surrogates) and -0 are left to the JSON reader, which decides them its own way.
  return text.find("\\u") == std::string_view::npos && !holdsMinusZero(text) &&
         simdjson::validate_utf8(text.data(), text.size());
}

std::optional<Json> readJsonFast(const std::string& text) {
  if (!fastReaderTakes(text)) return std::nullopt;
  Json out;
  JsonModelBuilder builder(out);
  if (!PlainReader<JsonModelBuilder>(text, builder).read()) return std::nullopt;
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  // Printable ASCII but the quote and the backslash (most names and numbers' texts) is written as
  // it is, without the checks and the room other texts ask for: a wide update writes millions.
  if (bson_json_plain_run_end(text, 0) == text.size()) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // The dump's replacement of broken UTF-8 is its own: such a text goes through it.
  if (simdjson::validate_utf8(text.data(), text.size())) {
    platform::bson_json_append_string(out, text);
  } else {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void appendJson(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendJsonString(out, it.key());
      out += ':';
      appendJson(out, it.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendJson(out, *it);
    }
    out += ']';
  } else if (value.is_string()) {
    appendJsonString(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string writeJsonFast(const Json& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

}  // namespace korvane::platform
