// A widget tree as text, one line per widget indented by depth, with its kind, text and every
// style a screen sets on it: tests compare whole trees in one expectation.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/ui_inspect.h"

namespace korvane::testing {

// Numbers use the stream's default six significant digits, so 0.91, 0.341, 0.165, 1 gives
// "0.91,0.341,0.165,1", and colours differing only beyond that read the same.
inline std::string colorText(const platform::UiColor& c) {
  std::ostringstream out;
  out << c.r << "," << c.g << "," << c.b << "," << c.a;
  return out.str();
}
// Appends to `lines` without clearing it, parent before children, so line order and indent
// together give the tree's shape: a widget at depth 2 starts with four spaces.
inline void describe(platform::UiHandle w, int depth, std::vector<std::string>& lines) {
  using platform::UiKind;
  UiKind kind = platform::ui_inspect_kind(w);
  std::ostringstream out;
  out << std::string(depth * 2, ' ') << platform::ui_kind_name(kind) << " '"
      << platform::ui_inspect_text(w) << "'";
  if (kind == UiKind::TextField) {
    out << " placeholder='" << platform::ui_inspect_placeholder(w) << "'";
    if (platform::ui_inspect_masked(w)) out << " masked";
  }
  // A widget that reports no colour gets no entry, which keeps it distinct from one set to black.
  if (auto c = platform::ui_inspect_text_color(w)) out << " color=" << colorText(*c);
  if (kind == UiKind::Text) {
    platform::UiFontInfo f = platform::ui_inspect_font(w);
    out << " font=" << f.family << "/" << f.size << "/" << f.weight;
  }
  if (auto bg = platform::ui_inspect_background(w)) out << " bg=" << colorText(*bg);
  // Zero is left out, so a radius set to 0 and one never set give the same line.
  if (double r = platform::ui_inspect_corner_radius(w); r != 0) out << " radius=" << r;
  platform::UiInsets in = platform::ui_inspect_edge_insets(w);
  if (in != platform::UiInsets{}) {
    out << " insets=" << in.top << "," << in.left << "," << in.bottom << "," << in.right;
  }
  // Spacing is written even when 0, unlike the radius and insets.
  if (kind == UiKind::VStack || kind == UiKind::HStack) {
    out << " spacing=" << platform::ui_inspect_spacing(w);
  }
  // Only a negative hugging is left out; 0 is printed.
  if (double h = platform::ui_inspect_hugging(w); h >= 0) out << " hugging=" << h;
  if (kind == UiKind::Button) out << " bordered=" << platform::ui_inspect_bordered(w);
  // Hiding only marks the line: the widget and its children are still listed.
  if (platform::ui_inspect_hidden(w)) out << " hidden";
  lines.push_back(out.str());
  for (platform::UiHandle c : platform::ui_inspect_children(w)) describe(c, depth + 1, lines);
}
inline std::vector<std::string> describeTree(platform::UiHandle root) {
  std::vector<std::string> lines;
  describe(root, 0, lines);
  return lines;
}

}  // namespace korvane::testing
