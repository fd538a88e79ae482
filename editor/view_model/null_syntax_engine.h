// The syntax engine a view model uses when it is given none, so it never has to test for one.
#pragma once

#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace korvane::editor {

// The engine of a view model given none: no language, no tokens, no folds, no brackets.
class NullSyntaxEngine final : public SyntaxEngine {
 public:
  void setLanguage(std::string_view) override {}
  void parse(const TextBuffer&) override {}
  LineTokens getLineTokens(const TextBuffer&, std::int64_t, const EditorTheme&) override {
    return {};
  }
  std::vector<LineRange> getFoldRanges(const TextBuffer&) const override { return {}; }
  std::optional<std::int64_t> findMatchingBracket(const TextBuffer&, std::int64_t) const override {
    return std::nullopt;
  }
  const std::vector<std::string_view>& getSupportedLanguages() const override;
  bool hasLanguage(std::string_view) const override { return false; }
};

// The one stateless instance every view model without an engine shares.
NullSyntaxEngine& nullSyntaxEngine();

}  // namespace korvane::editor
