// The JavaScript-like truth test replies are read with: null, false, 0, NaN and "" are false,
// everything else true.
#pragma once

#include <string>

namespace korvane {

// For either kind of nlohmann JSON value (ordered or not).
template <class Json>
bool truthy(const Json& v) {
  if (v.is_null() || v.is_discarded()) return false;
  if (v.is_boolean()) return v.template get<bool>();
  if (v.is_number()) {
    double d = v.template get<double>();
    return d == d && d != 0;
  }
  if (v.is_string()) return !v.template get_ref<const std::string&>().empty();
  return true;
}

}  // namespace korvane
