/*
 * Supplies the shared do-nothing engine and its empty language list, both function-local statics
 * so returned references stay valid.
 */
#include "editor/view_model/null_syntax_engine.h"

namespace korvane::editor {

const std::vector<std::string_view>& NullSyntaxEngine::getSupportedLanguages() const {
  static const std::vector<std::string_view> none;
  return none;
}

NullSyntaxEngine& nullSyntaxEngine() {
  static NullSyntaxEngine engine;
  return engine;
}

}  // namespace korvane::editor
