#include "native-surface/src/text_renderer.h"

#include <gtest/gtest.h>

#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface {
namespace {

using testing::FakePlatform;
using testing::PaintOp;
using testing::RecordingPainter;

TEST(TextRendererTest, ParseColorTable) {
  struct Case {
    std::string_view text;
    Rgba expected;
  };
  const Case cases[] = {
      {"#1e1e1e", {30 / 255.f, 30 / 255.f, 30 / 255.f, 1}},
      {"1e1e1e", {30 / 255.f, 30 / 255.f, 30 / 255.f, 1}},
      {"##ff0000", {1, 0, 0, 1}},
      {"#fff", {1, 1, 1, 1}},
      {"", {1, 1, 1, 1}},
      {"#zz0000", {1, 0, 0, 1}},
      {"#+f0000", {15 / 255.f, 0, 0, 1}},
      {"#00ff0080", {0, 1, 0, 1}},
      {"#\xC3\xA9"
       "0000",
       {1, 0, 0, 1}},
      {"#569CD6", {0x56 / 255.f, 0x9c / 255.f, 0xd6 / 255.f, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_color(c.text), c.expected) << c.text;
}

TEST(TextRendererTest, MetricsOfInstalledAndMissingFamilies) {
  FakePlatform platform;
  TextRenderer missing(platform, "Consolas", 14);
  EXPECT_DOUBLE_EQ(missing.ascent, 0.8 * 14);
  EXPECT_DOUBLE_EQ(missing.descent, 0.2 * 14);
  EXPECT_EQ(missing.line_height, 21);
  EXPECT_EQ(TextRenderer(platform, "Consolas", 13).line_height, 20);  // ceil(19.5)
  EXPECT_EQ(missing.char_width, 8);

  TextRenderer installed(platform, "Mono", 14);
  EXPECT_DOUBLE_EQ(installed.ascent, 11.2);
  EXPECT_EQ(installed.line_height, 16);  // ceil(11.2 + 2.9 + 1.5)
  EXPECT_EQ(installed.measure_text_width(FontFace::Normal, ""), 0);
  EXPECT_EQ(installed.measure_text_width(FontFace::Normal, "ab  "), 32);  // trailing spaces count
}

// A line far wider than the view is drawn only as far as its right edge: shaping a megabyte
// string on every frame froze the program.
TEST(TextRendererTest, LineTokensStopAtTheRightEdge) {
  FakePlatform platform;
  TextRenderer renderer(platform, "Consolas", 14);  // 8 px a character
  const Rgba text{0.5f, 0.5f, 0.5f, 1};
  const std::string huge = "\"s\": \"" + std::string(1'000'000, 'x') + "\", \"after\": 1";
  auto drawn = [&](const std::vector<RenderToken>& tokens) {
    RecordingPainter painter;
    draw_line_tokens(painter, huge, tokens, 52, 7, renderer, text, 52 + 800);
    std::string all;
    for (const PaintOp& op : painter.texts()) {
      EXPECT_LT(op.x0, 52 + 800);
      all += op.text;
    }
    return all;
  };
  for (const auto& tokens :
       {std::vector<RenderToken>{},
        std::vector<RenderToken>{{0, 3, "#ce9178", ""},
                                 {5, huge.size() - 12, "#ce9178", ""},
                                 {huge.size() - 9, huge.size() - 3, "#fff", ""}}}) {
    std::string all = drawn(tokens);
    EXPECT_GE(all.size(), 100u);  // the visible part is all there
    EXPECT_LT(all.size(), 10'000u);
    EXPECT_EQ(all.substr(0, 8), "\"s\": \"xx");
  }
  // A short line is drawn whole; a multi-byte character is never cut.
  RecordingPainter painter;
  const std::string wide = "\xC3\xA9" + std::string(500, 'y');
  draw_line_tokens(painter, wide, {}, 0, 0, renderer, text, 8);
  ASSERT_EQ(painter.texts().size(), 1u);
  EXPECT_EQ(painter.texts()[0].text.substr(0, 2), "\xC3\xA9");
  EXPECT_LT(painter.texts()[0].text.size(), 20u);
}

TEST(TextRendererTest, LineTokensSplitIntoMeasuredRuns) {
  FakePlatform platform;
  TextRenderer renderer(platform, "Consolas", 14);
  const Rgba text{0.5f, 0.5f, 0.5f, 1};
  struct Run {
    std::string text;
    double x;
    FontFace face;
  };
  auto runs = [&](std::string_view line, std::vector<RenderToken> tokens) {
    RecordingPainter painter;
    draw_line_tokens(painter, line, tokens, 52, 7, renderer, text);
    std::vector<Run> out;
    for (const PaintOp& op : painter.texts()) {
      EXPECT_EQ(op.y0, 7);
      out.push_back({op.text, op.x0, op.face});
    }
    return out;
  };
  auto got = runs("let x = 1;", {{0, 3, "#569cd6", "bold"}, {4, 5, "#9cdcfe", "BOLD"}});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].text, "let");
  EXPECT_EQ(got[0].face, FontFace::Bold);
  EXPECT_EQ(got[1].text, " ");
  EXPECT_EQ(got[1].x, 52 + 24);
  EXPECT_EQ(got[2].text, "x");
  EXPECT_EQ(got[2].face, FontFace::Normal);
  EXPECT_EQ(got[3].text, " = 1;");
  EXPECT_EQ(got[3].x, 52 + 40);

  // Cut at the line end, skipped past it, empty and reversed skipped, no tokens: one run.
  got = runs("abc", {{1, 9, "#fff", "italic"}, {3, 4, "#fff", ""}, {2, 2, "", ""}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].text, "bc");
  EXPECT_EQ(got[1].face, FontFace::Italic);
  EXPECT_EQ(runs("abc", {}).size(), 1u);
  EXPECT_TRUE(runs("", {{0, 1, "", ""}}).empty());
  // A bound inside a character moves to its start: nothing splits the two bytes of é, which is
  // drawn at its own cell.
  got = runs("a\xC3\xA9z", {{2, 4, "#fff", ""}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "a");
  EXPECT_EQ(got[1].text, "\xC3\xA9");
  EXPECT_EQ(got[1].x, 52 + 8);
  EXPECT_EQ(got[2].text, "z");
  EXPECT_EQ(got[2].x, 52 + 16);
  // A wide character takes two cells, a tab one blank cell, a combining mark goes with its letter.
  got = runs("\xE5\xB1\xB1x\tye\xCC\x81z", {});
  ASSERT_EQ(got.size(), 5u);
  const std::pair<std::string, double> expected[] = {
      {"\xE5\xB1\xB1", 52}, {"x", 52 + 16}, {"y", 52 + 32}, {"e\xCC\x81", 52 + 40}, {"z", 52 + 48}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, expected[i].first) << i;
    EXPECT_EQ(got[i].x, expected[i].second) << i;
  }
}

}  // namespace
}  // namespace korvane::editor::surface
