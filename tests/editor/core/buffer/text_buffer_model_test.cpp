// The buffer against a literal model: one string, a full line-start rescan after every change,
// and batches applied edit by edit after an insertion sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/buffer/text_tree.h"

namespace korvane::editor {
namespace {

using i64 = std::int64_t;

struct ModelBuffer {
  std::string text;
  std::vector<i64> starts{0};

  explicit ModelBuffer(const std::string& initial) {
    for (std::size_t i = 0; i < initial.size(); ++i) {
      if (initial[i] == '\r') {
        text += '\n';
        if (i + 1 < initial.size() && initial[i + 1] == '\n') ++i;
      } else {
        text += initial[i];
      }
    }
    rescan();
  }
  void rescan() {
    starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts.push_back(i + 1);
  }
  i64 len() const { return text.size(); }
  i64 count() const { return starts.size(); }
  static i64 clamp(i64 v, i64 hi) { return std::min(std::max<i64>(v, 0), hi); }

  std::string line(i64 n) const {
    if (n < 0 || n >= count()) return "";
    i64 end = n + 1 < count() ? starts[n + 1] - 1 : len();
    return text.substr(starts[n], end - starts[n]);
  }
  i64 lineOffset(i64 n) const { return n <= 0 ? 0 : n >= count() ? len() : starts[n]; }
  i64 offsetLine(i64 o) const {
    if (count() <= 1) return 0;
    if (o >= len()) return count() - 1;
    i64 lo = 0, hi = count() - 1;
    while (lo < hi) {
      i64 mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= o)
        lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  }
  std::string range(i64 s, i64 e) const {
    if (e < 0) e = 0;
    s = clamp(s, len());
    e = clamp(e, len());
    if (s > e) std::swap(s, e);
    return text.substr(s, e - s);
  }
  i64 insert(i64 o, const std::string& t) {
    if (t.empty()) return 0;
    o = clamp(o, len());
    text = text.substr(0, o) + t + text.substr(o);
    rescan();
    return t.size();
  }
  std::string remove(i64 o, i64 n) {
    if (n <= 0) return "";
    i64 a = clamp(o, len()), b = clamp(o + n, len());
    std::string removed = range(a, b);
    text = text.substr(0, a) + text.substr(b);
    rescan();
    return removed;
  }
  void applyEdits(std::vector<TextEdit> edits) {
    for (std::size_t i = 1; i < edits.size(); ++i) {
      TextEdit cur = edits[i];
      std::size_t j = i;
      while (j > 0 && edits[j - 1].offset < cur.offset) {
        edits[j] = edits[j - 1];
        --j;
      }
      edits[j] = cur;
    }
    for (const TextEdit& e : edits) {
      if (e.deleteCount > 0) remove(e.offset, e.deleteCount);
      if (!e.insertText.empty()) insert(e.offset, e.insertText);
    }
  }
};

class Random {
 public:
  explicit Random(unsigned seed) : rng_(seed) {}
  i64 between(i64 lo, i64 hi) { return std::uniform_int_distribution<i64>(lo, hi)(rng_); }
  bool chance(int percent) { return between(0, 99) < percent; }
  std::string text(i64 maxLen) {
    static const char kBytes[] = {'a', 'b', '{', ' ', '\n', '\n', '\r', '"', '\xc3', '\xa9'};
    std::string s(between(0, maxLen), ' ');
    for (char& c : s) c = kBytes[between(0, sizeof kBytes - 1)];
    return s;
  }

 private:
  std::mt19937 rng_;
};

void expectSame(const TextBuffer& b, const ModelBuffer& m, Random& rnd) {
  ASSERT_EQ(b.getText(), m.text);
  ASSERT_EQ(b.getLength(), m.len());
  ASSERT_EQ(b.getLineCount(), m.count());
  std::vector<i64> lines = {-1, 0, m.count() - 1, m.count()};
  for (int k = 0; k < 24; ++k) lines.push_back(rnd.between(0, m.count() - 1));
  for (i64 n : lines) {
    ASSERT_EQ(b.getLine(n), m.line(n)) << "line " << n;
    ASSERT_EQ(b.getLineLength(n), static_cast<i64>(m.line(n).size())) << "line " << n;
    ASSERT_EQ(b.getLineOffset(n), m.lineOffset(n)) << "line " << n;
  }
  for (i64 o : {i64{-3}, i64{0}, m.len() - 1, m.len(), m.len() + 2}) {
    ASSERT_EQ(b.getOffsetLine(o), m.offsetLine(o)) << "offset " << o;
  }
  for (int k = 0; k < 8; ++k) {
    i64 o = rnd.between(0, m.len());
    ASSERT_EQ(b.getOffsetLine(o), m.offsetLine(o)) << "offset " << o;
    i64 s = rnd.between(-5, m.len() + 5), e = rnd.between(-5, m.len() + 5);
    ASSERT_EQ(b.getTextRange(s, e), m.range(s, e)) << s << "," << e;
  }
}

TEST(TextBufferTest, MatchesLiteralModelOverRandomBatches) {
  Random rnd(20261217);
  for (int round = 0; round < 40; ++round) {
    std::string initial = rnd.text(round % 4 == 0 ? 12000 : 300);
    TextBuffer buffer(initial);
    ModelBuffer model(initial);
    std::vector<std::pair<TextSnapshot, std::string>> snapshots;
    for (int step = 0; step < 100; ++step) {
      i64 len = model.len();
      switch (rnd.between(0, 9)) {
        case 0: {
          i64 o = rnd.between(-3, len + 3);
          std::string t = rnd.text(rnd.chance(5) ? 5000 : 6);
          ASSERT_EQ(buffer.insert(o, t), model.insert(o, t));
          break;
        }
        case 1: {
          i64 o = rnd.between(-3, len + 3), n = rnd.between(-2, rnd.chance(5) ? len + 4 : 8);
          ASSERT_EQ(buffer.delete_(o, n), model.remove(o, n));
          break;
        }
        case 2: {
          TextSnapshot s = buffer.snapshot();
          ASSERT_EQ(s.length, model.len());
          ASSERT_EQ(s.lineCount, model.count());
          snapshots.emplace_back(s, model.text);
          break;
        }
        case 3:
          if (!snapshots.empty()) {
            auto& [snap, text] = snapshots[rnd.between(0, snapshots.size() - 1)];
            ASSERT_EQ(snap.getText(), text);
            buffer.restoreSnapshot(snap);
            model.text = text;
            model.rescan();
          }
          break;
        default: {
          // Mostly disjoint edits, one per "cursor", with some overlap, equal offsets and
          // offsets outside the text.
          std::vector<TextEdit> edits;
          i64 k = rnd.between(0, 12);
          for (i64 i = 0; i < k; ++i) {
            edits.push_back({rnd.between(-2, len + 2), rnd.chance(50) ? 0 : rnd.between(-1, 6),
                             rnd.chance(30) ? "" : rnd.text(4)});
          }
          if (k > 1 && rnd.chance(20)) edits.back().offset = edits.front().offset;
          std::vector<TextEdit> given = edits;
          buffer.applyEdits(edits);
          model.applyEdits(edits);
          for (std::size_t i = 0; i < edits.size(); ++i)
            ASSERT_EQ(edits[i].offset, given[i].offset);
        }
      }
      ASSERT_NO_FATAL_FAILURE(expectSame(buffer, model, rnd))
          << "round " << round << " step " << step;
    }
    for (auto& [snap, text] : snapshots) {
      ASSERT_EQ(snap.getText(), text);
      ModelBuffer m("");
      m.text = text;
      m.rescan();
      for (i64 n = -1; n <= m.count(); ++n) ASSERT_EQ(snap.getLine(n), m.line(n));
    }
  }
}

// Small limits give deep trees, so splits, merges and root changes happen all the time.
TEST(TextTreeTest, MatchesStringUnderSmallLimits) {
  using buffer_detail::TextTree;
  Random rnd(7);
  for (int round = 0; round < 30; ++round) {
    std::string model = rnd.text(400);
    TextTree tree(model, TextTree::Limits{8, 4});
    std::vector<std::pair<TextTree, std::string>> copies;
    for (int step = 0; step < 300; ++step) {
      i64 len = model.size();
      if (rnd.chance(50)) {
        i64 o = rnd.between(0, len);
        std::string t = rnd.text(rnd.chance(10) ? 100 : 5);
        tree.insert(o, t);
        model.insert(o, t);
      } else {
        i64 o = rnd.between(0, len);
        i64 n = rnd.between(0, std::min<i64>(len - o, rnd.chance(10) ? len : 20));
        std::string removed;
        tree.erase(o, n, &removed);
        ASSERT_EQ(removed, model.substr(o, n));
        model.erase(o, n);
      }
      if (rnd.chance(10)) copies.emplace_back(tree, model);
      ASSERT_GE(tree.checkShape(), 0) << "round " << round << " step " << step;
      ASSERT_EQ(tree.text(), model);
      i64 lfs = std::count(model.begin(), model.end(), '\n');
      ASSERT_EQ(tree.lineBreaks(), lfs);
      for (i64 k = 1; k <= lfs; ++k) {
        i64 o = tree.offsetAfterLineBreak(k);
        ASSERT_EQ(model[o - 1], '\n');
        ASSERT_EQ(std::count(model.begin(), model.begin() + o, '\n'), k);
      }
      for (int probe = 0; probe < 4; ++probe) {
        i64 o = rnd.between(0, model.size());
        ASSERT_EQ(tree.lineBreaksBefore(o), std::count(model.begin(), model.begin() + o, '\n'));
      }
      i64 n = rnd.between(-1, lfs + 1);
      i64 start = n <= 0 ? 0 : n > lfs ? 0 : tree.offsetAfterLineBreak(n);
      std::string expected;
      if (n >= 0 && n <= lfs) {
        std::size_t end = model.find('\n', start);
        expected = model.substr(start, end == std::string::npos ? std::string::npos : end - start);
      }
      ASSERT_EQ(tree.line(n), expected) << "line " << n;
    }
    for (auto& [copy, text] : copies) ASSERT_EQ(copy.text(), text);
  }
}

// The stretches between two copies of a tree, applied to the first text, give the second; copies
// that share storage are told only what their edits touched.
TEST(TextTreeTest, ChangesToTurnOneCopyIntoTheOther) {
  using buffer_detail::TextTree;
  Random rnd(11);
  for (int round = 0; round < 40; ++round) {
    const bool small = round % 2 == 0;
    const TextTree::Limits limits = small ? TextTree::Limits{8, 4} : TextTree::Limits{};
    std::string model = rnd.text(small ? 400 : 60000);
    TextTree tree(model, limits);
    std::vector<std::pair<TextTree, std::string>> copies{{tree, model}};
    i64 editedBytes = 0;
    for (int step = 0; step < 60; ++step) {
      const i64 len = model.size();
      const i64 o = rnd.between(0, len);
      if (rnd.chance(50)) {
        std::string t = rnd.text(rnd.chance(5) ? 3000 : 5);
        tree.insert(o, t);
        model.insert(o, t);
        editedBytes += t.size();
      } else {
        const i64 n = rnd.between(0, std::min<i64>(len - o, rnd.chance(5) ? 3000 : 6));
        tree.erase(o, n, nullptr);
        model.erase(o, n);
        editedBytes += n;
      }
      if (rnd.chance(15)) copies.emplace_back(tree, model);
      const auto& [copy, text] = copies[rnd.between(0, copies.size() - 1)];
      for (const bool forward : {true, false}) {
        const TextTree& from = forward ? tree : copy;
        const TextTree& to = forward ? copy : tree;
        std::string result = forward ? model : text;
        const std::vector<TextTree::Change> changes = from.changesTo(to);
        i64 end = -1;
        i64 bytes = 0;
        for (const TextTree::Change& c : changes) {
          ASSERT_GT(c.offset, end) << "ascending and apart";
          ASSERT_TRUE(c.removed > 0 || c.inserted > 0);
          end = c.offset + c.removed;
          bytes += c.removed + c.inserted;
        }
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
          std::string inserted;
          to.appendRange(c->otherOffset, c->otherOffset + c->inserted, inserted);
          result.replace(c->offset, c->removed, inserted);
        }
        ASSERT_EQ(result, forward ? text : model) << "round " << round << " step " << step;
        // Unrelated to the text's length: what the edits since the copy touched, give or take the
        // chunks around them.
        if (!small && &copy == &copies.front().first) {
          ASSERT_LE(bytes, 2 * editedBytes + 2 * 4096 * (step + 1)) << "round " << round;
        }
      }
    }
  }
}

// Replaces of every size, up to the whole text and mostly of long stretches, as one key at many
// carets makes them: the shape is kept, copies taken before never change, the line lookups and
// the LFs read off with a range stay right, and the stretches between a copy and the tree after
// a small replace stay small.
TEST(TextTreeTest, ReplacesMatchStringAndLeaveCopiesAlone) {
  using buffer_detail::TextTree;
  Random rnd(29);
  const TextTree::Limits kLimits[] = {{8, 4}, {64, 5}, {}};
  for (int round = 0; round < 18; ++round) {
    const TextTree::Limits limits = kLimits[round % 3];
    std::string model = rnd.text(round % 3 == 2 ? 200000 : 3000);
    TextTree tree(model, limits);
    std::vector<std::pair<TextTree, std::string>> copies;
    for (int step = 0; step < 40; ++step) {
      const i64 len = model.size();
      i64 o = rnd.between(0, len);
      i64 n = 0;
      switch (rnd.between(0, 3)) {
        case 0:  // from near the start to near the end
          o = rnd.between(0, std::min<i64>(len, 40));
          n = len - o - rnd.between(0, std::min<i64>(len - o, 40));
          break;
        case 1:
          n = rnd.between(0, len - o);
          break;
        case 2:
          n = rnd.between(0, std::min<i64>(len - o, 8));
          break;
        default:  // everything
          o = 0;
          n = len;
      }
      // Mostly the old stretch with bytes added here and there; now and then anything at all.
      std::string t;
      if (rnd.chance(25)) {
        t = rnd.text(rnd.chance(50) ? 5 : 5000);
      } else {
        for (i64 k = o; k < o + n; ++k) {
          if (rnd.chance(4)) t += rnd.text(3);
          t += model[k];
        }
      }
      if (rnd.chance(20)) copies.emplace_back(tree, model);
      const TextTree before = tree;
      tree.replace(o, n, t);
      model.replace(o, n, t);
      ASSERT_GE(tree.checkShape(), 0) << "round " << round << " step " << step;
      ASSERT_EQ(tree.text(), model) << "round " << round << " step " << step;
      const i64 lfs = std::count(model.begin(), model.end(), '\n');
      ASSERT_EQ(tree.lineBreaks(), lfs);
      for (int probe = 0; probe < 4 && lfs > 0; ++probe) {
        const i64 k = rnd.between(1, lfs);
        const i64 at = tree.offsetAfterLineBreak(k);
        ASSERT_EQ(model[at - 1], '\n');
        ASSERT_EQ(tree.lineBreaksBefore(at), k);
      }
      const i64 from = rnd.between(0, model.size());
      const i64 to = rnd.between(from, model.size());
      std::string range = "head";
      std::vector<i64> afterBreaks;
      tree.appendRange(from, to, range, &afterBreaks);
      ASSERT_EQ(range, "head" + model.substr(from, to - from));
      std::vector<i64> expected;
      for (std::size_t k = 4; k < range.size(); ++k) {
        if (range[k] == '\n') expected.push_back(k + 1);
      }
      ASSERT_EQ(afterBreaks, expected) << "range " << from << "," << to;
      // What differs from the tree before the replace, applied to its text, gives the new text;
      // a small replace shares everything else, so only about its own bytes differ.
      const std::vector<TextTree::Change> changes = before.changesTo(tree);
      std::string result = before.text();
      i64 bytes = 0;
      for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        std::string inserted;
        tree.appendRange(c->otherOffset, c->otherOffset + c->inserted, inserted);
        result.replace(c->offset, c->removed, inserted);
        bytes += c->removed + c->inserted;
      }
      ASSERT_EQ(result, model);
      if (n + static_cast<i64>(t.size()) <= 16) {
        ASSERT_LE(bytes, n + static_cast<i64>(t.size()));
      }
    }
    for (const auto& [copy, text] : copies) {
      ASSERT_GE(copy.checkShape(), 0);
      ASSERT_EQ(copy.text(), text) << "round " << round;
    }
  }
}

// The buffer's replace clamps like a delete followed by an insert but is heard as one change, and
// lines read in one piece match the lines read one by one, also when read into a span kept from
// earlier reads of other lines and other texts.
TEST(TextBufferTest, ReplaceAndReadLinesMatchModel) {
  Random rnd(41);
  LineSpan kept;
  for (int round = 0; round < 16; ++round) {
    const std::string initial = rnd.text(round % 2 == 0 ? 60000 : 300);
    TextBuffer buffer(initial);
    ModelBuffer model(initial);
    int heard = 0;
    buffer.setChangeObserver(
        [&](i64 offset, i64 deleteCount, std::string_view insertText, bool wholeText) {
          ASSERT_FALSE(wholeText);
          ASSERT_LE(offset + deleteCount, buffer.getLength());
          ASSERT_GE(deleteCount, 0);
          ASSERT_TRUE(deleteCount > 0 || !insertText.empty());
          ++heard;
        },
        nullptr);
    for (int step = 0; step < 30; ++step) {
      const i64 len = model.len();
      const i64 o = rnd.between(-3, len + 3);
      const i64 n = rnd.between(-2, rnd.chance(30) ? len + 4 : 10);
      const std::string t = rnd.text(rnd.chance(30) ? 3000 : 5);
      heard = 0;
      buffer.replace(o, n, t);
      const i64 a = ModelBuffer::clamp(o, len);
      const i64 b = std::clamp<i64>(a + std::max<i64>(n, 0), a, len);
      model.text.replace(a, b - a, t);
      model.rescan();
      ASSERT_EQ(heard, a < b || !t.empty() ? 1 : 0);
      ASSERT_NO_FATAL_FAILURE(expectSame(buffer, model, rnd))
          << "round " << round << " step " << step;
      const i64 from = rnd.between(-2, model.count() + 1);
      const i64 to = rnd.between(from - 1, model.count() + 2);
      const LineSpan span = buffer.readLines(from, to);
      const i64 first = ModelBuffer::clamp(from, model.count());
      ASSERT_EQ(span.firstLine, first);
      ASSERT_EQ(span.firstOffset, model.lineOffset(first));
      ASSERT_EQ(span.lineCount(), std::clamp<i64>(to, first, model.count()) - first);
      for (i64 line = first; line < first + span.lineCount(); ++line) {
        ASSERT_EQ(span.line(line), model.line(line)) << "line " << line;
        ASSERT_EQ(span.offset(line), model.lineOffset(line)) << "line " << line;
      }
      buffer.readLines(from, to, kept);
      ASSERT_EQ(kept.firstLine, span.firstLine);
      ASSERT_EQ(kept.firstOffset, span.firstOffset);
      ASSERT_EQ(kept.text, span.text);
      ASSERT_EQ(kept.starts, span.starts);
    }
  }
}

// Restoring a snapshot tells the observer the stretches that differ, each before any is made and
// the last first: applied in that order to a copy of the text, they give the snapshot's text.
TEST(TextBufferTest, RestoreTellsTheObserverWhatDiffers) {
  Random rnd(5);
  std::string initial;
  for (int i = 0; i < 20000; ++i) initial += "line " + std::to_string(i) + " {\n";
  TextBuffer buffer(initial);
  std::string mirror = initial;
  i64 told = 0;
  i64 toldBytes = 0;
  buffer.setChangeObserver(
      [&](i64 offset, i64 deleteCount, std::string_view insertText, bool wholeText) {
        ASSERT_FALSE(wholeText);
        ++told;
        toldBytes += deleteCount + static_cast<i64>(insertText.size());
        ASSERT_LE(offset + deleteCount, static_cast<i64>(mirror.size()));
        ASSERT_EQ(buffer.getTextRange(offset, offset + deleteCount),
                  mirror.substr(offset, deleteCount));
        mirror.replace(offset, deleteCount, insertText);
      },
      nullptr);
  std::vector<std::pair<TextSnapshot, std::string>> snapshots;
  for (int step = 0; step < 200; ++step) {
    if (rnd.chance(10)) snapshots.emplace_back(buffer.snapshot(), buffer.getText());
    if (rnd.chance(15) && !snapshots.empty()) {
      const auto& [snap, text] = snapshots[rnd.between(0, snapshots.size() - 1)];
      // The edits the observer hears land in the mirror as they come; the restore must then
      // leave the buffer and the mirror alike.
      buffer.restoreSnapshot(snap);
      ASSERT_EQ(mirror, text) << "step " << step;
      ASSERT_EQ(buffer.getText(), text);
      continue;
    }
    const i64 o = rnd.between(0, buffer.getLength());
    if (rnd.chance(50)) {
      buffer.insert(o, rnd.text(8));
    } else {
      buffer.delete_(o, rnd.between(0, 8));
    }
  }
  // One keystroke undone on a large text is one short stretch.
  const TextSnapshot before = buffer.snapshot();
  buffer.insert(buffer.getLength() / 2, "x");
  told = toldBytes = 0;
  buffer.restoreSnapshot(before);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(toldBytes, 1);
  EXPECT_EQ(mirror, buffer.getText());
}

// Lines handed over in blocks are the lines getLine gives, cut at the cap, with their lengths;
// lines longer than a block and a stop part way included.
TEST(TextBufferTest, VisitLinesGivesEachLineHead) {
  Random rnd(3);
  for (int round = 0; round < 12; ++round) {
    std::string text;
    for (int i = rnd.between(0, 400); i > 0; --i) {
      text += rnd.chance(3) ? std::string(static_cast<std::size_t>(rnd.between(60000, 140000)), 'w')
                            : rnd.text(40);
      text += '\n';
    }
    if (rnd.chance(50)) text += rnd.text(30);
    const TextBuffer buffer(text);
    const i64 count = buffer.getLineCount();
    const i64 from = rnd.between(-2, count);
    const i64 to = rnd.between(from, count + 2);
    const std::size_t cap = rnd.chance(50) ? 10004 : 7;
    const i64 stopAt = rnd.chance(30) ? rnd.between(from, to) : to;
    i64 expected = std::max<i64>(from, 0);
    buffer.visitLines(from, to, cap, [&](i64 line, std::string_view head, i64 length) {
      EXPECT_EQ(line, expected);
      const std::string whole = buffer.getLine(line);
      EXPECT_EQ(length, static_cast<i64>(whole.size())) << "line " << line;
      EXPECT_EQ(head, std::string_view(whole).substr(0, cap)) << "line " << line;
      ++expected;
      return line + 1 < stopAt;
    });
    // Every line of the range, or up to the one that said stop.
    const i64 first = std::max<i64>(from, 0);
    const i64 end = std::min(to, count);
    EXPECT_EQ(expected, first < end ? std::min(end, std::max(first + 1, stopAt)) : first)
        << "round " << round;
    // What a stream holds from a line's start on is the buffer's text there.
    LineStream lines(buffer, from, to, cap);
    for (i64 line = first; line < end; ++line) {
      ASSERT_TRUE(lines.next());
      ASSERT_EQ(lines.offset(), buffer.getLineOffset(line));
      const std::string_view ahead = lines.ahead();
      ASSERT_EQ(ahead.substr(0, lines.head().size()), lines.head());
      ASSERT_EQ(ahead, buffer.getTextRange(lines.offset(),
                                           lines.offset() + static_cast<i64>(ahead.size())));
    }
    EXPECT_FALSE(lines.next());
  }
}

}  // namespace
}  // namespace korvane::editor
