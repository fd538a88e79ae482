// The system clipboard as the view reads and writes it: UTF-8 in, UTF-16 from the platform, CR LF
// made LF.
#include "native-surface/src/utf8.h"
#include "native-surface/src/view.h"

namespace korvane::editor::surface {

void write_clipboard(EditorView& view, std::string_view text) {
  view.platform.writeClipboard(text);
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // Text ends at the first zero unit, even if the view is longer.
    if (unit == 0) break;
    // A high and a low surrogate join into one code point: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so the replacement character stands in
      // for it.
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string read_clipboard(EditorView& view) {
  auto units = view.platform.readClipboard();
  if (!units) return {};
  std::string text = utf16_to_utf8(*units);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows; a lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}
}  // namespace korvane::editor::surface
