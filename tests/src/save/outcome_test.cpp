// Whether the stored document read after an update holds what the update sets and unsets, type
// by type: what decides "Document saved" when the server counts no change.
#include "src/save/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::save {
namespace {

TEST(SaveOutcomeTest, TheStoredDocumentHoldsTheUpdateTypeByType) {
  struct Row {
    const char* update;
    const char* stored;  // canonical Extended JSON, as read back
    bool holds;
  };
  const char* doc =
      R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},"d":{"$numberDouble":"2.0"},)"
      R"("l":{"$numberLong":"5"},"n":{"i":{"$numberInt":"5"},"z":{"$numberDouble":"0.0"}},)"
      R"("dec":{"$numberDecimal":"1.10"},"b":{"$binary":{"base64":"AQI=","subType":"00"}}})";
  const Row rows[] = {
      // The same double written another way.
      {R"({"$set":{"d":{"$numberDouble":"2"}}})", doc, true},
      {R"({"$set":{"l":{"$numberLong":"5"},"n.i":{"$numberInt":"5"}}})", doc, true},
      {R"({"$set":{"b":{"$binary":{"base64":"AQI=","subType":"00"}}}})", doc, true},
      {R"({"$unset":{"gone":""},"$set":{"dec":{"$numberDecimal":"1.10"}}})", doc, true},
      // Equal as numbers, other types or other values.
      {R"({"$set":{"l":{"$numberInt":"5"}}})", doc, false},
      {R"({"$set":{"n.i":{"$numberLong":"5"}}})", doc, false},
      {R"({"$set":{"d":{"$numberInt":"2"}}})", doc, false},
      {R"({"$set":{"n.z":{"$numberDouble":"-0.0"}}})", doc, false},
      {R"({"$set":{"dec":{"$numberDecimal":"1.1"}}})", doc, false},
      {R"({"$set":{"b":[1,2]}})", doc, false},
      // Not there, or still there.
      {R"({"$set":{"new":"x"}})", doc, false},
      {R"({"$unset":{"l":""}})", doc, false},
      {R"({"$unset":{"n.i":""}})", doc, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(storedHoldsUpdate(r.update, r.stored), r.holds) << r.update;
  }
}

}  // namespace
}  // namespace korvane::save
