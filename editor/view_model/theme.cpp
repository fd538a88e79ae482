/*
 * Builds the two palettes and turns colour text into bytes. Each theme is filled by its maker
 * function on first use and then kept in a function-local static, so callers get a reference to
 * the same object every time and themeForOption only picks between the two. Themes hold their
 * colours as text; parseColor converts such text to numbers and reports malformed input as an
 * empty optional, not as a default colour.
 */
#include "editor/view_model/theme.h"

#include "text/hex_digit.h"

namespace korvane::editor {

namespace {

EditorTheme makeDarkTheme() {
  EditorTheme t;
  t.background = "#1e1e1e";
  t.foreground = "#d4d4d4";
  t.selectionBackground = "#264f78";
  t.cursorColor = "#aeafad";
  t.lineHighlight = "#2a2d2e";
  t.gutterBackground = "#1e1e1e";
  t.gutterForeground = "#858585";
  // Designated initialisers must follow the order in which the fields are declared, so a new
  // colour has to go at its declared place, here and in the light theme. A field left out compiles
  // and silently keeps its default.
  t.tokens = {
      .keyword = "#569cd6",
      .string = "#ce9178",
      .comment = "#6a9955",
      .variableName = "#9cdcfe",
      .typeName = "#4ec9b0",
      .functionName = "#dcdcaa",
      .number = "#b5cea8",
      .operator_ = "#d4d4d4",
      .punctuation = "#d4d4d4",
      .regexp = "#d16969",
      .tagName = "#569cd6",
      .attributeName = "#9cdcfe",
      .attributeValue = "#ce9178",
      .heading = "#4fc1ff",
      .link = "#3794ff",
      .meta = "#569cd6",
      .builtin = "#4ec9b0",
      .atom = "#569cd6",
      .bool_ = "#569cd6",
      .special = "#d7ba7d",
      .definition = "#dcdcaa",
      .property = "#9cdcfe",
      .namespace_ = "#4ec9b0",
      .className = "#4ec9b0",
      .labelName = "#c586c0",
      .macroName = "#dcdcaa",
      .literal = "#ce9178",
      .inserted = "#b5cea8",
      .deleted = "#ce9178",
      .changed = "#569cd6",
      .invalid = "#f44747",
  };
  // The last two digits are alpha: 0x33 is 51 of 255, a tint of about 20 percent. The light theme
  // has opaque six-digit colours here.
  t.diffAddedBackground = "#2ea04333";
  t.diffDeletedBackground = "#f8514933";
  t.diffModifiedBackground = "#0078d433";
  t.errorForeground = "#f44747";
  t.warningForeground = "#cca700";
  t.infoForeground = "#3794ff";
  t.ghostTextForeground = "#6e7681";
  t.aiAnnotationBackground = "#1a3a5c";
  t.fontFamily = "JetBrains Mono";
  t.fontSize = 14;
  t.fontWeight = 400;
  t.lineHeight = 1.5;
  t.letterSpacing = 0;
  return t;
}

EditorTheme makeLightTheme() {
  EditorTheme t;
  t.background = "#ffffff";
  t.foreground = "#24292e";
  t.selectionBackground = "#0366d625";
  t.cursorColor = "#24292e";
  t.lineHighlight = "#f6f8fa";
  t.gutterBackground = "#ffffff";
  t.gutterForeground = "#959da5";
  t.tokens = {
      .keyword = "#d73a49",
      .string = "#032f62",
      .comment = "#6a737d",
      .variableName = "#24292e",
      .typeName = "#6f42c1",
      .functionName = "#6f42c1",
      .number = "#005cc5",
      .operator_ = "#24292e",
      .punctuation = "#24292e",
      .regexp = "#032f62",
      .tagName = "#22863a",
      .attributeName = "#6f42c1",
      .attributeValue = "#032f62",
      .heading = "#005cc5",
      .link = "#0366d6",
      .meta = "#d73a49",
      .builtin = "#005cc5",
      .atom = "#005cc5",
      .bool_ = "#005cc5",
      .special = "#e36209",
      .definition = "#6f42c1",
      .property = "#005cc5",
      .namespace_ = "#6f42c1",
      .className = "#6f42c1",
      .labelName = "#d73a49",
      .macroName = "#6f42c1",
      .literal = "#032f62",
      .inserted = "#22863a",
      .deleted = "#d73a49",
      .changed = "#005cc5",
      .invalid = "#cb2431",
  };
  t.diffAddedBackground = "#e6ffed";
  t.diffDeletedBackground = "#ffeef0";
  t.diffModifiedBackground = "#dbedff";
  t.errorForeground = "#cb2431";
  t.warningForeground = "#e36209";
  t.infoForeground = "#0366d6";
  t.ghostTextForeground = "#959da5";
  t.aiAnnotationBackground = "#dbedff";
  // The font values equal the dark theme's, so switching between the two leaves baseLineHeight
  // unchanged.
  t.fontFamily = "JetBrains Mono";
  t.fontSize = 14;
  t.fontWeight = 400;
  t.lineHeight = 1.5;
  t.letterSpacing = 0;
  return t;
}

}  // namespace

const EditorTheme& darkTheme() {
  // The language runs this initialisation once, even when several threads make the first call
  // together.
  static const EditorTheme theme = makeDarkTheme();
  return theme;
}

const EditorTheme& lightTheme() {
  static const EditorTheme theme = makeLightTheme();
  return theme;
}

const EditorTheme& themeForOption(std::string_view option) {
  return option == "light" ? lightTheme() : darkTheme();
}

double baseLineHeight(const EditorTheme& theme) {
  return theme.fontSize * theme.lineHeight;
}

std::optional<Rgba> parseColor(std::string_view text) {
  // The length is tested first, so an empty text never reaches text[0]. Both lengths leave an even
  // number of digits after the '#', which keeps text[i + 1] in range below.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  // Alpha starts at 255 so that a six-digit colour, which fills just the first three places, comes
  // out opaque.
  std::uint8_t parts[4] = {0, 0, 0, 255};
  // Takes two digits a step: "#0366d625" gives 3, 102, 214 and 37.
  for (std::size_t i = 1, part = 0; i < text.size(); i += 2, ++part) {
    const int hi = korvane::text::hexDigitValue(text[i]);
    const int lo = korvane::text::hexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[part] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgba{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace korvane::editor
