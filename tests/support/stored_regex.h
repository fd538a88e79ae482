// A regular expression as a server may store it, its options as given: libbson's own append
// sorts them and drops the ones it does not know.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace korvane::testing {

inline void appendStoredRegex(bson_t* to, const std::string& key, const std::string& pattern,
                              const std::string& options) {
  std::string element(4, '\0');
  element += static_cast<char>(BSON_TYPE_REGEX);
  element += key + '\0' + pattern + '\0' + options + '\0' + '\0';
  const auto size = static_cast<uint32_t>(element.size());
  std::memcpy(element.data(), &size, 4);
  bson_t one;
  ASSERT_TRUE(bson_init_static(&one, reinterpret_cast<const uint8_t*>(element.data()), size));
  ASSERT_TRUE(bson_concat(to, &one));
}

}  // namespace korvane::testing
