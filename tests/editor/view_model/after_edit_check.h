// What the after-edit work keeps, checked against a full recompute over the text as it stands.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/view_model/editor_view_model.h"
#include "editor/view_model/view_model_fixture.h"

namespace korvane::editor::testing {

// Must live as long as the editor it is compared with. The engine is reparsed at each check, but
// which ranges are folded depends on earlier fold commands and can't be worked out from the text.
struct Reference {
  KeywordSyntaxEngine engine;
  FoldState folds;
};

// The ASSERT macros only return from this function, so a caller that loops has to test
// HasFatalFailure itself.
inline void expectSameAsFullRecompute(Editor& e, Reference& ref, const std::string& language,
                                      int step) {
  const TextBuffer& buffer = e.document.buffer;
  ref.engine.setLanguage(language);
  ref.engine.parse(buffer);
  ref.folds.setAvailableRanges(ref.engine.getFoldRanges(buffer));
  ASSERT_EQ(e.vm->foldState().availableRanges(), ref.folds.availableRanges()) << "step " << step;
  ASSERT_EQ(e.vm->foldState().foldedRanges(), ref.folds.foldedRanges()) << "step " << step;
  ASSERT_EQ(e.vm->foldState().getHiddenLines(), ref.folds.getHiddenLines()) << "step " << step;
  // Python is left out of the block depth comparison; its folds, tokens and block states are still
  // compared.
  if (language != "python") {
    ASSERT_EQ(e.engine.blockDepthCache(), ref.engine.blockDepthCache()) << "step " << step;
    ASSERT_EQ(e.engine.blockDepthLineCount(), buffer.getLineCount());
  }
  if (language == "markdown") {
    ASSERT_EQ(e.engine.mdFenceCache(), ref.engine.mdFenceCache()) << "step " << step;
  }
  // Built anew on each call, so its fence states can't carry anything over from an earlier step.
  DirectSyntax fresh;
  fresh.getDirectLanguageConfig(language);
  // Called for its effect on the view model's own object before the queries below; the result is
  // dropped.
  e.vm->directSyntax().getDirectLanguageConfig(language);
  // The block state is the full scan's, literally.
  for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
    ASSERT_EQ(e.engine.getLineTokens(buffer, line, e.vm->theme()),
              ref.engine.getLineTokens(buffer, line, e.vm->theme()))
        << "step " << step << " line " << line;
    ASSERT_EQ(e.vm->directSyntax().blockStateAt(buffer, line),
              directScanBlockState(buffer, line, language))
        << "step " << step << " line " << line;
    ASSERT_EQ(e.vm->directSyntax().fenceStateAt(buffer, line), fresh.fenceStateAt(buffer, line))
        << "step " << step << " line " << line;
  }
}

}  // namespace korvane::editor::testing
