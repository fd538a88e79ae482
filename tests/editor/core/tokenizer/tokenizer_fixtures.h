#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/tokenizer/colored_token.h"
#include "editor/core/tokenizer/editor_theme.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace korvane::editor::testing {

// A theme whose every entry the tokenizers read has a colour of its own, so a token's colour tells
// its kind.
inline const EditorTheme& distinctTheme() {
  static const EditorTheme theme = [] {
    EditorTheme t;
    t.foreground = "#000001";
    t.tokens.keyword = "#000002";
    t.tokens.string = "#000003";
    t.tokens.comment = "#000004";
    t.tokens.variableName = "#000005";
    t.tokens.typeName = "#000006";
    t.tokens.functionName = "#000007";
    t.tokens.number = "#000008";
    t.tokens.operator_ = "#000009";
    t.tokens.punctuation = "#00000a";
    t.tokens.bool_ = "#00000b";
    t.tokens.heading = "#00000c";
    t.tokens.link = "#00000d";
    t.tokens.meta = "#00000e";
    return t;
  }();
  return theme;
}

inline std::string kindOf(const ColoredToken& token) {
  static const std::map<std::string, std::string> kinds = {
      {"#000001", "fg"},   {"#000002", "kw"},    {"#000003", "str"},  {"#000004", "com"},
      {"#000005", "var"},  {"#000006", "type"},  {"#000007", "fn"},   {"#000008", "num"},
      {"#000009", "op"},   {"#00000a", "punct"}, {"#00000b", "bool"}, {"#00000c", "head"},
      {"#00000d", "link"}, {"#00000e", "meta"},  {"#282830", "code"},
  };
  auto it = kinds.find(token.color);
  std::string kind = it == kinds.end() ? "?" + token.color : it->second;
  if (token.fontStyle != "normal") kind += "/" + token.fontStyle;
  return kind;
}

// "[text]kind" for every token, e.g. "[const]kw[ ]fg[x]var"; a style other than "normal" is
// appended as "/italic". A token outside the line (the code-block marker) shows as "[-1]".
inline std::string describe(std::string_view line, const LineTokens& tokens) {
  std::string out;
  for (const ColoredToken& t : tokens) {
    out += "[";
    if (t.startColumn < 0) {
      out += std::to_string(t.startColumn);
    } else {
      out += std::string(line.substr(t.startColumn, t.endColumn - t.startColumn));
    }
    out += "]" + kindOf(t);
  }
  return out;
}

// Empty when the tokens cover [0, length) contiguously with no empty token; else what is wrong.
inline std::string coverageFault(std::string_view line, const LineTokens& tokens) {
  int at = 0;
  for (const ColoredToken& t : tokens) {
    if (t.startColumn != at) return "gap or overlap at " + std::to_string(at);
    if (t.endColumn <= t.startColumn) return "empty token at " + std::to_string(at);
    at = t.endColumn;
  }
  if (at != static_cast<int>(line.size())) return "ends at " + std::to_string(at);
  return {};
}

// Answers every line with one token whose end column counts the calls, and records the lines.
class CountingEngine : public SyntaxEngine {
 public:
  void setLanguage(std::string_view) override {}
  void parse(const TextBuffer&) override {}
  LineTokens getLineTokens(const TextBuffer&, std::int64_t line, const EditorTheme&) override {
    asked.push_back(line);
    return {ColoredToken{0, static_cast<int>(asked.size()), "#000000", "normal"}};
  }
  std::vector<LineRange> getFoldRanges(const TextBuffer&) const override { return {}; }
  std::optional<std::int64_t> findMatchingBracket(const TextBuffer&, std::int64_t) const override {
    return std::nullopt;
  }
  const std::vector<std::string_view>& getSupportedLanguages() const override { return ids; }
  bool hasLanguage(std::string_view) const override { return false; }

  std::vector<std::int64_t> asked;
  std::vector<std::string_view> ids;
};

}  // namespace korvane::editor::testing
