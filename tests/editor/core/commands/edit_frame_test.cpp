#include "editor/core/commands/edit_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korvane::editor {
namespace {

using i64 = std::int64_t;

// Lines of ASCII and of two-, three- and four-byte characters, some empty, the last sometimes
// without an LF.
std::string randomText(std::mt19937& rng, int lines) {
  static const char* const kPieces[] = {
      "a", "b", " ", "{", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  std::string text;
  for (int line = 0; line < lines; ++line) {
    const int length = static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) text += kPieces[rng() % 7];
    if (line + 1 < lines || rng() % 2 == 0) text += '\n';
  }
  return text;
}

// Every caret and anchor clamped with the manager's own clamp, one by one: into its line, on a
// character start. An anchor left on its caret is dropped.
std::vector<Cursor> modelClamped(const TextBuffer& buffer, std::vector<Cursor> cursors) {
  const CursorManager model(buffer);
  for (Cursor& c : cursors) {
    c.line = model.clampLine(c.line);
    c.column = model.clampColumn(c.line, c.column);
    if (!c.selectionAnchor) continue;
    Position& anchor = *c.selectionAnchor;
    anchor.line = model.clampLine(anchor.line);
    anchor.column = model.clampColumn(anchor.line, anchor.column);
    if (anchor == c.position()) c.selectionAnchor.reset();
  }
  return cursors;
}

// Clamped cursors merged as an edit needs, from the manager's own check and merge: selections that
// only touch stay apart, and the cursor holding the primary caret (its own, or the selection it
// joined) leads.
std::vector<Cursor> modelMerged(const TextBuffer& buffer, std::vector<Cursor> cursors) {
  CursorManager model(buffer);
  model.cursors() = std::move(cursors);
  auto& list = model.cursors();
  if (list.size() < 2 || model.apartForEdit()) return list;
  const Position primary = list.front().position();
  model.mergeKeepingTouchingApart();
  auto holder = std::find_if(list.begin(), list.end(),
                             [&](const Cursor& c) { return c.position() == primary; });
  if (holder == list.end()) {
    holder = std::find_if(list.begin(), list.end(), [&](const Cursor& c) {
      const SelectionRange r = c.range();
      return comparePositions(primary, r.start()) >= 0 && comparePositions(r.end(), primary) >= 0;
    });
  }
  if (holder != list.end()) std::rotate(list.begin(), holder, holder + 1);
  return list;
}

// Thousands of carets after a key stand in order, one a line, but any of them may lie outside the
// text or inside a character, carry a selection, meet another, or stand out of order; the primary
// may be anywhere. Whatever the case, the cursors come out as the one-by-one clamp and the
// manager's merge leave them, and the lines handed back (read into a span kept from round to
// round) are the text's.
TEST(EditFrameTest, PrepareMatchesClampingEachCursorThenMerging) {
  std::mt19937 rng(77);
  LineSpan kept;
  for (int round = 0; round < 300; ++round) {
    // Now and then a text long enough for carets to lie too far apart to be read in one piece.
    const int textLines = round % 10 == 0 ? 1500 : 1 + static_cast<int>(rng() % 60);
    const TextBuffer buffer(randomText(rng, textLines));
    const i64 lines = buffer.getLineCount();
    const auto pick = [&](i64 lo, i64 hi) { return lo + static_cast<i64>(rng() % (hi - lo + 1)); };
    std::vector<Cursor> cursors;
    const int count = 1 + static_cast<int>(rng() % 40);
    i64 line = pick(0, lines / 2);
    for (int k = 0; k < count; ++k) {
      Cursor c;
      const int kind = static_cast<int>(rng() % 10);
      // Mostly the next line down; now and then a line anywhere, past the end or before the start.
      line = kind == 0 ? pick(-2, lines + 2) : line + pick(0, 2);
      c.line = line;
      c.column = kind == 1 ? pick(-3, 60) : pick(0, 14);
      c.desiredColumn = c.column;
      if (kind >= 8) c.selectionAnchor = Position{c.line + pick(-1, 1), pick(-1, 16)};
      if (kind == 2 && !cursors.empty()) c = cursors.back();  // a caret met
      cursors.push_back(c);
    }
    if (rng() % 3 == 0) std::swap(cursors.front(), cursors[rng() % cursors.size()]);
    if (rng() % 8 == 0) std::shuffle(cursors.begin(), cursors.end(), rng);
    const std::vector<Cursor> clamped = modelClamped(buffer, cursors);
    const std::vector<Cursor> expected = modelMerged(buffer, clamped);
    CursorManager manager(buffer);
    manager.cursors() = cursors;
    prepareCursorsForEdit(manager, kept);
    ASSERT_EQ(manager.cursors(), expected) << "round " << round;
    // What ends every edit merges the same way.
    manager.cursors() = clamped;
    mergeCursorsAfterEdit(manager);
    ASSERT_EQ(manager.cursors(), expected) << "round " << round;
    if (kept.lineCount() <= 0) continue;
    for (const Cursor& c : manager.cursors()) {
      ASSERT_TRUE(kept.holds(c.line)) << "round " << round;
      if (c.selectionAnchor) {
        ASSERT_TRUE(kept.holds(c.selectionAnchor->line)) << "round " << round;
      }
    }
    for (i64 at = kept.firstLine; at < kept.firstLine + kept.lineCount(); ++at) {
      ASSERT_EQ(kept.line(at), buffer.getLine(at)) << "round " << round << " line " << at;
      ASSERT_EQ(kept.offset(at), buffer.getLineOffset(at)) << "round " << round << " line " << at;
    }
  }
}

}  // namespace
}  // namespace korvane::editor
