/*
 * Tests a document through its whole life: opening, choosing a language, editing in batches, and
 * going back to the saved text. An edit callback fills an EditBuilder, the batch is then applied
 * to the buffer, the version goes up by one and the listener hears the edits. Several tests check
 * version, text and listener calls together, since a failed or empty batch must leave all three
 * alone.
 */
#include "editor/core/document/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::editor {
namespace {

TEST(DocumentTest, OpensWithLineEndingMeasuredBeforeNormalising) {
  Document d("untitled", "a\r\nb", "json");
  EXPECT_EQ(d.lineEnding, "\r\n");
  // The buffer holds only LF, so the original ending survives in lineEnding alone.
  EXPECT_EQ(d.buffer.getText(), "a\nb");
  EXPECT_EQ(d.languageId, "json");
  EXPECT_EQ(d.encoding, "utf-8");
  EXPECT_EQ(d.version(), 0);
  EXPECT_FALSE(d.isDirty());
}

TEST(DocumentTest, LanguageIdGivenOrDetected) {
  EXPECT_EQ(Document("untitled", "").languageId, "plaintext");
  // An empty id counts as not given and falls back to detection, while any other id is kept as it
  // is, even against the file extension.
  EXPECT_EQ(Document("untitled", "", "").languageId, "plaintext");
  EXPECT_EQ(Document("a.py", "").languageId, "python");
  EXPECT_EQ(Document("a.py", "", "brainfuck").languageId, "brainfuck");
}

TEST(DocumentTest, DetectLanguageByLastExtension) {
  // Only the part after the last dot of the file name counts, in any letter case. A leading dot, a
  // trailing dot or a dot in a directory name gives no extension, so these end as plaintext.
  const std::pair<const char*, const char*> cases[] = {
      {"main.TS", "typescript"},
      {"x.tsx", "typescript"},
      {"a.cjs", "javascript"},
      {"s.pyw", "python"},
      {"lib.rs", "rust"},
      {"m.go", "go"},
      {"x.h", "c"},
      {"x.HXX", "cpp"},
      {"page.HTM", "html"},
      {"style.SCSS", "css"},
      {"data.jsonc", "json"},
      {"r.markdown", "markdown"},
      {"c.yml", "yaml"},
      {"image.svg", "xml"},
      {"script.zsh", "shell"},
      {"q.sql", "sql"},
      {"Cargo.toml", "toml"},
      {"readme.txt", "plaintext"},
      {"notes.", "plaintext"},
      {".bashrc", "plaintext"},
      {"archive.tar.gz", "plaintext"},
      {"dir.d/readme", "plaintext"},
      {"Makefile", "plaintext"},
      {"", "plaintext"},
      {"a.json/", "plaintext"},
  };
  for (const auto& [uri, id] : cases) EXPECT_EQ(Document::detectLanguage(uri), id) << uri;
}

TEST(DocumentTest, EditAppliesOneBatchAndNotifiesTheListener) {
  Document d("untitled", "hello");
  std::vector<std::vector<TextEdit>> heard;
  d.onEdit([&](const std::vector<TextEdit>& edits) { heard.push_back(edits); });

  const auto none = d.edit([](EditBuilder&) {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(d.version(), 0);
  EXPECT_TRUE(heard.empty());

  const auto edits = d.edit([](EditBuilder& b) {
    b.insert(0, "x");
    // In "hello" the range 1 to 3 is "el", although the insert at 0 moves it by one in the result.
    b.replace(1, 3, "EL");  // offsets refer to the text before the batch
  });
  EXPECT_EQ(d.buffer.getText(), "xhELo");
  EXPECT_EQ(edits.size(), 2u);
  EXPECT_EQ(d.version(), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].size(), 2u);

  // A null listener switches notification off, but the version still advances.
  d.onEdit(nullptr);
  d.edit([](EditBuilder& b) { b.delete_(0, 1); });
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(d.version(), 2);
}

TEST(DocumentTest, FailingCallbackChangesNothing) {
  Document d("untitled", "abc");
  int calls = 0;
  d.onEdit([&](const std::vector<TextEdit>&) { ++calls; });
  // Edits are only collected while the callback runs, so a throw drops the insert before it
  // reaches the buffer.
  EXPECT_THROW(d.edit([](EditBuilder& b) {
    b.insert(0, "x");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(d.buffer.getText(), "abc");
  EXPECT_EQ(d.version(), 0);
  EXPECT_EQ(calls, 0);
}

TEST(DocumentTest, BuilderKeptFromAnEarlierEditIsClosed) {
  Document d("untitled", "abc");
  std::shared_ptr<EditBuilder> kept;
  // The shared pointer keeps the builder alive after its edit has ended. That edit was empty,
  // which is why the version is still 0 below.
  d.edit([&](EditBuilder& b) { kept = b.shared_from_this(); });
  try {
    d.edit([&](EditBuilder&) { kept->insert(0, "x"); });
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "EditBuilder already committed");
  }
  EXPECT_EQ(d.buffer.getText(), "abc");
  EXPECT_EQ(d.version(), 0);
}

TEST(DocumentTest, SavedSnapshotRevertAndDirty) {
  Document d("untitled", "one\r\ntwo");
  d.revert();
  EXPECT_EQ(d.buffer.getText(), "one\ntwo");
  // Reverting counts as a change even when the text is already the saved one.
  EXPECT_EQ(d.version(), 1);

  int calls = 0;
  d.onEdit([&](const std::vector<TextEdit>&) { ++calls; });
  d.edit([](EditBuilder& b) { b.insert(3, "!"); });
  EXPECT_TRUE(d.isDirty());
  d.markSaved();
  EXPECT_FALSE(d.isDirty());
  d.edit([](EditBuilder& b) { b.insert(0, ">"); });
  EXPECT_TRUE(d.isDirty());
  d.revert();
  // The text returns to the last markSaved, not to the opening text. Versions run revert 1, edit
  // 2, edit 3, revert 4, and only the two edits reached the listener.
  EXPECT_EQ(d.buffer.getText(), "one!\ntwo");
  EXPECT_EQ(d.version(), 4);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(d.isDirty());

  // Edits made on the buffer directly count too, and undoing them by hand makes it clean.
  d.buffer.insert(0, "z");
  EXPECT_TRUE(d.isDirty());
  d.buffer.delete_(0, 1);
  EXPECT_FALSE(d.isDirty());
}

}  // namespace
}  // namespace korvane::editor
