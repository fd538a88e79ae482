// `_id` values of every BSON type the test server stores, in canonical Extended JSON: a document
// must be found by each exactly as stored, whatever form the results show it in.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

inline const std::vector<std::string>& storedIdCases() {
  static const std::vector<std::string> cases = {
      R"({"$oid":"65a1b2c3d4e5f60718293a4b"})",
      R"("plain")",
      R"("")",
      R"("q\"b\\n\u0000x \u00fcn\u00ef {\"_id\":1}")",
      R"({"$numberInt":"5"})",
      R"({"$numberLong":"9007199254740993"})",
      R"({"$numberLong":"-7"})",
      R"({"$numberDouble":"5.5"})",
      R"({"$numberDouble":"-0.0"})",
      R"({"$numberDouble":"1.0E+300"})",
      R"(true)",
      R"(false)",
      R"(null)",
      R"({"$date":{"$numberLong":"-31536000000"}})",
      R"({"$timestamp":{"t":1700000000,"i":3}})",
      R"({"$binary":{"base64":"AQL/","subType":"00"}})",
      R"({"$binary":{"base64":"","subType":"00"}})",
      R"({"$binary":{"base64":"AQL/","subType":"01"}})",
      R"({"$binary":{"base64":"AQL/","subType":"02"}})",
      R"({"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"03"}})",
      R"({"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"04"}})",
      R"({"$binary":{"base64":"EjRWeJq83vASNFZ4mrze8A==","subType":"05"}})",
      R"({"$binary":{"base64":"AQL/","subType":"06"}})",
      R"({"$binary":{"base64":"AQL/","subType":"80"}})",
      R"({})",
      R"({"b":{"$numberInt":"1"},"a":{"$numberLong":"2"}})",
      R"({"k":{"$binary":{"base64":"AQI=","subType":"00"}},"n":{"$numberLong":"5"}})",
      R"({"n":{"x":[{"$numberInt":"1"},{"$binary":{"base64":"","subType":"00"}}],"d":1.5}})",
  };
  return cases;
}

}  // namespace korvane::testing
