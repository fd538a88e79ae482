// The colours the tokenizer paints with, as a record the view model's themes fill.
#pragma once

#include <string>

namespace korvane::editor {

// Colours are "#rrggbb" (or "#rrggbbaa") texts. The built-in dark and light themes are constants of
// the view model's theme module; the record lives here so the tokenizer can read it without
// depending on the view model.
struct TokenColors {
  std::string keyword;
  std::string string;
  std::string comment;
  std::string variableName;
  std::string typeName;
  std::string functionName;
  std::string number;
  std::string operator_;  // "operator" is a C++ keyword
  std::string punctuation;
  std::string regexp;
  std::string tagName;
  std::string attributeName;
  std::string attributeValue;
  std::string heading;
  std::string link;
  std::string meta;
  std::string builtin;
  std::string atom;
  std::string bool_;  // "bool" is a C++ keyword
  std::string special;
  std::string definition;
  std::string property;
  std::string namespace_;  // "namespace" is a C++ keyword
  std::string className;
  std::string labelName;
  std::string macroName;
  std::string literal;
  std::string inserted;
  std::string deleted;
  std::string changed;
  std::string invalid;
};

struct EditorTheme {
  std::string background;
  std::string foreground;
  std::string selectionBackground;
  std::string cursorColor;
  std::string lineHighlight;
  std::string gutterBackground;
  std::string gutterForeground;
  TokenColors tokens;
  std::string diffAddedBackground;
  std::string diffDeletedBackground;
  std::string diffModifiedBackground;
  std::string errorForeground;
  std::string warningForeground;
  std::string infoForeground;
  std::string ghostTextForeground;
  std::string aiAnnotationBackground;
  std::string fontFamily;
  double fontSize = 0;
  double fontWeight = 0;
  double lineHeight = 0;
  double letterSpacing = 0;
};

}  // namespace korvane::editor
