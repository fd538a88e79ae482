/*
 * Tests the line diff at three levels: whole strings through computeDiff, lists of line views
 * through computeLineDiff, and the raw edit script through myersDiff. Expected hunks are written
 * by hand for small texts, while random scripts are checked against a separately computed longest
 * common subsequence. The last tests cover the two limits, on line count and on snapshot memory.
 * Past either one the answer is a single Modify hunk over both whole texts.
 */
#include "editor/core/diff/diff_compute.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

namespace korvane::editor {
namespace {

using T = DiffHunkType;

// A freshly computed hunk is expected to be Pending, so the helper fixes that field.
DiffHunk hunk(T type, LineRange orig, LineRange mod) {
  return {type, orig, mod, DiffHunkState::Pending};
}

struct DiffCase {
  const char* name;
  std::string original;
  std::string modified;
  // Ranges are zero-based and half-open. An Add has an empty original range that marks where the
  // lines go in: turning a, c into a, b, c gives {1, 1} and {1, 2}. A Modify counts towards both
  // totals.
  std::vector<DiffHunk> hunks;
  std::int64_t added;
  std::int64_t deleted;
};

TEST(DiffComputeTest, ComparesTextsIntoHunks) {
  const std::vector<DiffCase> cases = {
      {"both empty", "", "", {}, 0, 0},
      {"empty original", "", "a\nb", {hunk(T::Add, {0, 0}, {0, 2})}, 2, 0},
      {"empty modified", "x", "", {hunk(T::Delete, {0, 1}, {0, 0})}, 0, 1},
      {"identical", "a\nb\nc", "a\nb\nc", {}, 0, 0},
      {"one line changed", "a", "b", {hunk(T::Modify, {0, 1}, {0, 1})}, 1, 1},
      {"middle line removed", "a\nb\nc", "a\nc", {hunk(T::Delete, {1, 2}, {1, 1})}, 0, 1},
      {"middle line added", "a\nc", "a\nb\nc", {hunk(T::Add, {1, 1}, {1, 2})}, 1, 0},
      {"trailing LF is an empty line", "a\n", "a", {hunk(T::Delete, {1, 2}, {1, 1})}, 0, 1},
      {"lone LF is two empty lines", "\n", "", {hunk(T::Delete, {0, 2}, {0, 0})}, 0, 2},
      {"CR is part of the line", "a\r\nb", "a\nb", {hunk(T::Modify, {0, 1}, {0, 1})}, 1, 1},
      {"swap prefers the deletion",
       "a\nb",
       "b\na",
       {hunk(T::Delete, {0, 1}, {0, 0}), hunk(T::Add, {1, 1}, {1, 2})},
       1,
       1},
      {"shifted window",
       "x\na\nb",
       "a\nb\nc",
       {hunk(T::Delete, {0, 1}, {0, 0}), hunk(T::Add, {2, 2}, {2, 3})},
       1,
       1},
      {"add range before the end of the previous hunk",
       "x1\nx2\nx3\na",
       "a\ny",
       {hunk(T::Delete, {0, 3}, {0, 0}), hunk(T::Add, {1, 1}, {1, 2})},
       1,
       3},
      {"two separate modifications",
       "a\nb\nc\nd",
       "a\nB\nc\nD",
       {hunk(T::Modify, {1, 2}, {1, 2}), hunk(T::Modify, {3, 4}, {3, 4})},
       2,
       2},
      {"non-ASCII compared by bytes",
       "caf\xC3\xA9\nx",
       "cafe\nx",
       {hunk(T::Modify, {0, 1}, {0, 1})},
       1,
       1},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    DiffResult r = computeDiff(c.original, c.modified);
    EXPECT_EQ(r.hunks, c.hunks);
    EXPECT_EQ(r.totalAdded, c.added);
    EXPECT_EQ(r.totalDeleted, c.deleted);
  }
}

TEST(DiffComputeTest, HashLineMultipliesInDoublePrecision) {
  // This value is above 2147483647, the largest signed 32-bit integer, so a hash needs a wider
  // type. The tests keep hashes in std::int64_t.
  EXPECT_EQ(hashLine(""), 2166136261);
  // Modulo 2^32 this would be 440920331; the double product rounds.
  EXPECT_EQ(hashLine("abc"), 440920332);
}

// A script is valid when it walks both texts once each, in order, and pairs only equal lines;
// it is shortest when its inserts plus deletes equal N + M - 2 * LCS.
void expectShortestValidScript(const std::vector<std::string_view>& a,
                               const std::vector<std::string_view>& b,
                               const std::vector<DiffOp>& script) {
  // x and y are the next unread lines of a and b. Each operation must carry exactly these
  // positions, also on the side it does not consume: a Delete still records y, an Insert still
  // records x.
  std::size_t x = 0, y = 0, changes = 0;
  for (const DiffOp& op : script) {
    switch (op.type) {
      case DiffOpType::Equal:
        ASSERT_EQ(op.originalLine, static_cast<std::int64_t>(x));
        ASSERT_EQ(op.modifiedLine, static_cast<std::int64_t>(y));
        ASSERT_EQ(a[x], b[y]);
        ++x, ++y;
        break;
      case DiffOpType::Delete:
        ASSERT_EQ(op.originalLine, static_cast<std::int64_t>(x));
        ASSERT_EQ(op.modifiedLine, static_cast<std::int64_t>(y));
        ++x, ++changes;
        break;
      case DiffOpType::Insert:
        ASSERT_EQ(op.originalLine, static_cast<std::int64_t>(x));
        ASSERT_EQ(op.modifiedLine, static_cast<std::int64_t>(y));
        ++y, ++changes;
        break;
    }
  }
  // Stopping early would leave lines unread, so both positions must have reached the end.
  ASSERT_EQ(x, a.size());
  ASSERT_EQ(y, b.size());
  // lcs[i][j] is the length of the longest common subsequence of the lines from a[i] and from b[j]
  // onwards. The extra row and column stay 0 and stand for an empty rest.
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Filling runs from the end because each cell reads the cells at i + 1 and j + 1. The test i-- >
  // 0 compares before it decrements, so the body sees size - 1 down to 0 and the unsigned index
  // never wraps inside it.
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  // Each common line saves one delete and one insert. For a, b against b, a the subsequence has
  // length 1, so 2 + 2 - 2 * 1 = 2 changes are needed.
  EXPECT_EQ(changes, a.size() + b.size() - 2 * lcs[0][0]);
}

TEST(DiffComputeTest, RandomScriptsAreValidAndShortest) {
  // The fixed seed gives the same 300 rounds on each run, so a failing round number can be
  // replayed. Five possible lines in texts of 0 to 11 lines make repeats common, and "a" and "a\r"
  // must stay different.
  std::mt19937 rng(7);
  const std::vector<std::string> alphabet = {"a", "b", "c", "", "a\r"};
  for (int round = 0; round < 300; ++round) {
    // The views point into alphabet, which outlives them.
    std::vector<std::string_view> a, b;
    const int n = static_cast<int>(rng() % 12), m = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) a.push_back(alphabet[rng() % alphabet.size()]);
    for (int i = 0; i < m; ++i) b.push_back(alphabet[rng() % alphabet.size()]);
    std::vector<std::int64_t> ha, hb;
    for (auto l : a) ha.push_back(hashLine(l));
    for (auto l : b) hb.push_back(hashLine(l));
    SCOPED_TRACE(round);
    // The hashes run parallel to the lines, one per index. A failed ASSERT in the helper only
    // leaves the helper, so later rounds still run.
    expectShortestValidScript(a, b, myersDiff(a, b, ha, hb));
  }
}

std::vector<std::string> numberedLines(std::int64_t count, const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::int64_t i = 0; i < count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

// The result points into the strings of the argument, so that vector must outlive it and stay
// unmodified.
std::vector<std::string_view> views(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

TEST(DiffComputeTest, LineLimitSwitchesToOneModifyHunk) {
  const auto base = numberedLines(100001, "line ");
  const std::vector<std::string_view> a(base.begin(), base.end() - 1);  // 100000 lines
  std::vector<std::string_view> b = a;
  b[500] = "changed";

  // Exactly 200000 lines in total still runs the search.
  DiffResult searched = computeLineDiff(a, b);
  ASSERT_EQ(searched.hunks.size(), 1u);
  EXPECT_EQ(searched.hunks[0], hunk(T::Modify, {500, 501}, {500, 501}));
  EXPECT_TRUE(computeLineDiff(a, a).hunks.empty());

  // One more line gives the whole-text answer, even for equal lines.
  const std::vector<std::string_view> longer = views(base);
  const std::vector<std::string_view> same = longer;
  // The totals here are 200001 and 200002 lines. The second pair holds equal texts and still gives
  // a hunk, so the limit has to be tested before any shortcut for equal input.
  for (const auto& [orig, mod] : {std::pair{&longer, &a}, std::pair{&longer, &same}}) {
    DiffResult r = computeLineDiff(*orig, *mod);
    ASSERT_EQ(r.hunks.size(), 1u);
    const auto n = static_cast<std::int64_t>(orig->size());
    const auto m = static_cast<std::int64_t>(mod->size());
    EXPECT_EQ(r.hunks[0], hunk(T::Modify, {0, n}, {0, m}));
    EXPECT_EQ(r.totalDeleted, n);
    EXPECT_EQ(r.totalAdded, m);
  }
  // An empty side is never searched, whatever the size of the other.
  DiffResult added = computeLineDiff({}, longer);
  EXPECT_EQ(added.hunks, std::vector<DiffHunk>{hunk(T::Add, {0, 0}, {0, 100001})});
}

long peakRssKiB() {
  // ru_maxrss is the peak for the whole process, in KiB on Linux. It does not fall when memory is
  // freed, so a reading after the diff still shows what the diff has already released.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(DiffComputeTest, ManyDifferencesStayWithinTheMemoryBudget) {
  // Every other line differs: 50000 changes, far past what the snapshots may hold (keeping them
  // all would take about 10 GB).
  std::vector<std::string> orig, mod;
  // Only odd lines differ, which makes 25000 deletes plus 25000 inserts. The texts have 100000
  // lines together, below the line limit, so it is the snapshot budget that ends the search.
  for (int i = 0; i < 50000; ++i) {
    const std::string same = "same " + std::to_string(i);
    orig.push_back(i % 2 ? "old " + std::to_string(i) : same);
    mod.push_back(i % 2 ? "new " + std::to_string(i) : same);
  }
  const long before = peakRssKiB();
  DiffResult r = computeLineDiff(views(orig), views(mod));
  const long grownMiB = (peakRssKiB() - before) / 1024;

  ASSERT_EQ(r.hunks.size(), 1u);
  // The even lines are equal, yet the hunk and both totals cover all 50000 lines, because the
  // fallback does not look for common lines.
  EXPECT_EQ(r.hunks[0], hunk(T::Modify, {0, 50000}, {0, 50000}));
  EXPECT_EQ(r.totalAdded, 50000);
  EXPECT_EQ(r.totalDeleted, 50000);
  EXPECT_LT(grownMiB, 200) << "budget is " << kDiffSnapshotBudget * 4 / (1 << 20) << " MiB";
}

TEST(DiffComputeTest, DifferencesJustInsideTheBudgetAreStillSearched) {
  // 2000 changed lines (D = 4000) need about 16 million snapshot integers: inside the budget.
  std::vector<std::string> orig = numberedLines(3000, "o"), mod = numberedLines(3000, "o");
  // The last 1000 lines stay equal. A hunk ending at 2000 therefore proves that the search
  // finished, since the fallback would give {0, 3000}. The integers needed grow with the square of
  // D: 4000 * 4000 is 16 million.
  for (int i = 0; i < 2000; ++i) mod[static_cast<std::size_t>(i)] = "m" + std::to_string(i);
  DiffResult r = computeLineDiff(views(orig), views(mod));
  ASSERT_EQ(r.hunks.size(), 1u);
  EXPECT_EQ(r.hunks[0], hunk(T::Modify, {0, 2000}, {0, 2000}));
}

}  // namespace
}  // namespace korvane::editor
