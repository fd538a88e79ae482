/*
 * Pins how edits are queued and handed over: they come out of commit in call order with their
 * numbers untouched, compared as one string. The first commit closes the queue, after which
 * further edits throw while commit itself can be repeated and yields the same vector.
 */
#include "editor/core/document/edit_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace korvane::editor {
namespace {

std::string describe(const std::vector<TextEdit>& edits) {
  std::string out;
  for (const TextEdit& e : edits) {
    out += "(" + std::to_string(e.offset) + "," + std::to_string(e.deleteCount) + "," +
           e.insertText + ")";
  }
  return out;
}

TEST(EditBuilderTest, QueuesEditsUncheckedInCallOrder) {
  EditBuilder b;
  EXPECT_FALSE(b.hasEdits());
  b.insert(4, "ab");
  b.delete_(0, 2);
  b.replace(10, 3, "x");
  b.delete_(-1, 0);
  EXPECT_TRUE(b.hasEdits());
  EXPECT_EQ(describe(b.commit()), "(4,0,ab)(0,2,)(10,3,x)(-1,0,)");
}

TEST(EditBuilderTest, RefusesEditsOnceCommitted) {
  EditBuilder b;
  EXPECT_TRUE(b.commit().empty());
  // Committing closes a builder even when it is empty, so a fresh one is assigned before queueing
  // again.
  b = EditBuilder();
  b.insert(1, "a");
  const std::vector<TextEdit>& committed = b.commit();
  // The unary plus turns each lambda into a plain function pointer, giving the list a single
  // element type.
  for (auto queue :
       {+[](EditBuilder& e) { e.insert(0, "x"); }, +[](EditBuilder& e) { e.delete_(0, 1); },
        +[](EditBuilder& e) { e.replace(0, 1, "y"); }}) {
    try {
      queue(b);
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "EditBuilder already committed");
    }
  }
  EXPECT_EQ(&b.commit(), &committed);
  EXPECT_EQ(describe(committed), "(1,0,a)");
  EXPECT_TRUE(b.hasEdits());
}

}  // namespace
}  // namespace korvane::editor
