#include "src/workspace/document_json.h"

#include <nlohmann/json.hpp>

namespace korvane {

using Json = nlohmann::ordered_json;

std::optional<std::string> idFilterFromJson(const std::string& documentText) {
  Json doc = Json::parse(documentText, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("_id");
  if (it == doc.end() || it->is_null() || it->is_discarded()) return std::nullopt;
  Json filter = Json::object();
  filter["_id"] = *it;
  std::string text;
  try {
    text = filter.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return std::nullopt;  // not valid UTF-8
  }
  // Belt and braces: what goes to the server is exactly one member, _id.
  Json check = Json::parse(text, nullptr, false);
  if (!check.is_object() || check.size() != 1 || !check.contains("_id")) return std::nullopt;
  return text;
}

}  // namespace korvane
