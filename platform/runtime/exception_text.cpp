#include "platform/runtime/exception_text.h"

#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvane::platform {

std::string untaggedJsonText(const char* what) {
  std::string text = what;
  size_t cut = text.find("] ");
  return cut == std::string::npos ? text : text.substr(cut + 2);
}

namespace {

std::string jsonExceptionText(const nlohmann::json::exception& e) {
  // Ids: parse errors 101-199, iterators 201-, types 301-, ranges 401-, others 501-.
  if (e.id >= 101 && e.id < 200) return "invalid JSON: " + untaggedJsonText(e.what());
  switch (e.id) {
    case 316:
      return "the text holds bytes that are not UTF-8";
    case 406:
    case 407:
      return "a number is beyond the range its type can hold";
    case 408:
      return "the data is too large";
    default:
      return "the data has an unexpected form";
  }
}

}  // namespace

std::string exceptionText(const std::exception& e) {
  if (const auto* json = dynamic_cast<const nlohmann::json::exception*>(&e)) {
    return jsonExceptionText(*json);
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "not enough memory";
  if (dynamic_cast<const std::length_error*>(&e)) return "the data is too large";
  // The standard library's other logic errors (a position past the end, a bad argument) name
  // its own functions: a fault of ours, with nothing in it the user could act on.
  if (dynamic_cast<const std::logic_error*>(&e)) return "an unexpected internal error";
  return e.what();
}

}  // namespace korvane::platform
