/*
 * Builds an editor's document, syntax engine and view model around a native view, and keeps model,
 * view and coordinator in step when text, font or language changes. Whole new texts are drawn
 * twice: a direct, uncoloured frame goes straight to the view, then the coordinator's line cache
 * is cleared so that its next frame replaces those lines. Native calls made after construction
 * take their handle from live(), which turns to 0 on disposal, while the document and view model
 * stay alive until destruction and can still be read.
 */
#include "editor/vexa/editor_component.h"

#include <algorithm>
#include <cmath>

#include "editor/vexa/editor_slots.h"
#include "editor/view_model/theme.h"
#include "native-surface/src/editor_view.h"
#include "platform/ui/ui.h"
#include "text/display_cells.h"

namespace korvane::editor {
namespace {

// Bytes of a line the first, direct frame sends: far more than a view shows.
constexpr std::size_t kDirectLineBytes = 16384;

// Markdown fence marks: one letter per line, F inside a ``` block as seen before the line.
std::string fenceCacheOf(const TextBuffer& buffer, std::int64_t lineCount) {
  std::string cache;
  cache.reserve(static_cast<std::size_t>(lineCount));
  bool inFence = false;
  for (std::int64_t i = 0; i < lineCount; ++i) {
    // The letter is added before the line is examined, so an opening fence line itself counts as
    // outside and a closing one as inside. The lines a, ```, b, ```, c give NNFFN. Blank lines
    // never toggle.
    cache += inFence ? 'F' : 'N';
    const std::string line = buffer.getLine(i);
    std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line.compare(start, 3, "```") == 0) inFence = !inFence;
  }
  return cache;
}

}  // namespace

// ---- construction ----

EditorComponent::EditorComponent(double width, double height, const EditorOptions& options)
    : _ffi(options.ffi != nullptr ? options.ffi : &surfaceEditorFFI()),
      _width(width),
      _height(height) {
  EditorModule& module = editorModule();
  const std::string language = options.language.empty() ? "typescript" : options.language;
  const double fontSize =
      std::isfinite(options.fontSize) && options.fontSize > 0 ? options.fontSize : 14;
  _config = RenderConfig{options.fontFamily.empty() ? "Menlo" : options.fontFamily, fontSize, 1.5};

  // The view model is built on the document and syntax engine, so both must exist before it and
  // outlive it; the members are declared in that order, which makes destruction run in reverse.
  _doc = std::make_unique<Document>("untitled", options.content, language);
  _syntax = std::make_unique<KeywordSyntaxEngine>();
  // One line height everywhere: the view model's base line height comes from the editor's font.
  EditorTheme theme = themeForOption(options.theme);
  theme.fontSize = _config.fontSize;
  theme.fontFamily = _config.fontFamily;
  theme.lineHeight = _config.lineHeight;
  _vm = std::make_unique<EditorViewModel>(*_doc, &theme, _syntax.get());
  _vm->setVexaMode(true);
  _vm->setDirectTokens(1);
  _vm->directSyntax().getDirectLanguageConfig(language);
  if (options.theme == "light") _vm->directSyntax().setDirectTokenColors(1);
  _coordinator = std::make_unique<RenderCoordinator>(*_ffi, _config);

  const NativeViewHandle handle = _ffi->create(width, height);
  _coordinator->setHandle(handle);
  _nativeHandle = handle;
  module.lastNativeHandle = handle;
  module.lastNativeFFI = _ffi;
  // The configured font reaches the view before anything is measured or drawn.
  _ffi->setFont(handle, _config.fontFamily, _config.fontSize);

  // Attaching renders a frame at once, so the handle and font have to be set by now. The width of
  // "M" is measured afterwards, and the gutter and viewport size follow once the view model has
  // that width.
  _coordinator->attach(*_vm);
  const double w = _ffi->measureText(handle, "M");
  // A view that cannot measure answers 0 or less; the default cell width then stays, and the
  // module keeps its last good measurement.
  if (w > 0) {
    _vm->setCharWidth(w);
    _coordinator->setCharWidthDirect(w);
    module.measuredCharWidth = w;
  }
  _ffi->setGutterWidth(handle, _vm->gutterWidth());
  _vm->onResize(width, height);
  if (_ffi->isIos() > 0) module.isIOSFlag = 1;
  _ffi->setStartupFlag(handle, 1);
  if (options.readOnly) {
    _readOnly = true;
    _ffi->setReadOnly(handle, 1);
  }
  // Only the direct geometry redraws from this copy; elsewhere it would hold the text twice.
  if (module.isIOSFlag > 0) _lastDirectText = options.content;
  _directRenderText(options.content);
  // The direct frame has overwritten the lines the coordinator sent while attaching. Without this
  // it would take them as already shown and leave the uncoloured text in place.
  _coordinator->clearLineCache();
  // With all three slots taken this is -1, and pollAllEditors does not reach this editor.
  _editorSlot = registerEditorSlot(this);
  // One timer serves all slots, so only the first construction after a timer is installed starts
  // it and sets the input hook.
  if (module.pollTimerStarted < 1) {
    module.pollTimerStarted = 1;
    pollTimer().startRepeating(kPollPeriodMs, [] { pollAllEditors(); });
    // Input is taken as soon as the surface queues it, not up to a poll period later.
    surface::editor_set_input_hook([] { pollTimer().runSoon([] { pollAllEditors(); }); });
  }
}

EditorComponent::~EditorComponent() {
  dispose();
}

void EditorComponent::setFont(std::string_view family, double size) {
  if (_disposed) return;
  // The view model's line height follows the font, so clicks and frames keep one geometry.
  EditorTheme theme = _vm->theme();
  theme.fontSize = size;
  theme.fontFamily = std::string(family);
  theme.lineHeight = _config.lineHeight;
  // The theme goes first: the coordinator takes its line height from the view model, so rendering
  // before this would lay out the new font with the old height.
  _vm->setTheme(theme);
  _coordinator->setFont(family, size);
  _coordinator->render();
}

std::function<void()> EditorComponent::onChange(std::function<void()> listener) {
  return _vm->onChange(std::move(listener));
}

void EditorComponent::_syncSelections(NativeViewHandle handle, EditorViewModel& vm) {
  const DirectCursor c = vm.direct().getDirectCursor();
  if (c.anchorLine < 0 || (c.anchorLine == c.line && c.anchorCol == c.col)) {
    _ffi->beginSelections(handle, 0);
    return;
  }
  const bool anchorFirst = c.anchorLine < c.line || (c.anchorLine == c.line && c.anchorCol < c.col);
  const std::int64_t l0 = anchorFirst ? c.anchorLine : c.line;
  const std::int64_t col0 = anchorFirst ? c.anchorCol : c.col;
  const std::int64_t l1 = anchorFirst ? c.line : c.anchorLine;
  const std::int64_t col1 = anchorFirst ? c.col : c.anchorCol;
  _ffi->beginSelections(handle, static_cast<double>(l1 - l0 + 1));
  const double cw = vm.getCharWidth();
  const double g = vm.gutterWidth();
  const double scrollTop = vm.viewport().scroll.scrollTop();
  const double lh = _coordinator->lineHeight();
  for (std::int64_t l = l0; l <= l1; ++l) {
    const std::int64_t a = l == l0 ? col0 : 0;
    const std::int64_t b = l == l1 ? col1 : vm.document().buffer.getLineLength(l);
    // Columns become display cells before they become pixels, since a character need not be one
    // cell wide. An empty line inside the selection still sends a rectangle of width 0, keeping
    // the announced count true.
    const auto x0 = static_cast<double>(vm.cellsBefore(l, a));
    const auto x1 = static_cast<double>(vm.cellsBefore(l, b));
    _ffi->addSelectionRect(handle, x0 * cw + g, static_cast<double>(l) * lh - scrollTop,
                           (x1 - x0) * cw, lh);
  }
}

void EditorComponent::_directRenderText(std::string_view text) {
  const NativeViewHandle h = live();
  if (h == 0) return;
  const double scrollTop = _vm->viewport().scroll.scrollTop();
  const double lh = _coordinator->lineHeight();
  _ffi->beginFrame(h);
  std::size_t start = 0;
  double j = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Of a long line only its start can show before the first frame replaces it.
    if (line.size() > kDirectLineBytes)
      line = line.substr(0, text::charStart(line, kDirectLineBytes));
    // Line numbers sent to the view start at 1 while j starts at 0. The bottom check comes after
    // the send, so one line past the edge still goes: with height 100, line height 21 and no
    // scroll, the loop stops after the line at 105, the sixth.
    _ffi->renderLine(h, j + 1, line, "[]", j * lh - scrollTop);
    // Lines below the view are not drawn: the next frame replaces these lines anyway, and on a
    // large text sending all of them would double the time to open it.
    if (end == std::string_view::npos || j * lh - scrollTop > _height) break;
    start = end + 1;
    ++j;
  }
  _ffi->endFrame(h);
}

// ---- content and language ----

void EditorComponent::setContent(std::string_view text) {
  if (_disposed) return;
  TextBuffer& buffer = _doc->buffer;
  if (buffer.getLength() > 0) buffer.delete_(0, buffer.getLength());
  buffer.insert(0, text);
  std::int64_t lineCount = 1;
  // Newlines plus one, so an empty text has one line and "a\nb\n" has three, matching what
  // _directRenderText draws.
  for (char c : text) lineCount += c == '\n';
  _vm->viewport().setTotalLines(lineCount);
  _vm->viewport().scroll.scrollTo(0);
  _vm->cursorManager().reset(0, 0);
  // A replaced text starts a new history: nothing before it can be undone into.
  _vm->direct().clear();
  _vm->undoManager().clear();
  _vm->setClipboardText("");
  _vm->syntaxEngine().parse(buffer);
  if (_isMd == 1) {
    _vm->directSyntax().setDirectMarkdownState(1, fenceCacheOf(buffer, lineCount));
  }
  if (const NativeViewHandle h = live()) _ffi->clearLineCache(h);
  _vm->touch();
  _lastDirectText = std::string(text);
  _directRenderText(text);
  _coordinator->clearLineCache();
}

std::string EditorComponent::getContent() const {
  return _doc->buffer.getText();
}

// The language is held by the document, the syntax engine and the direct syntax, so all three are
// told before the redraw. Only the exact id "markdown" sets _isMd, which makes setContent rebuild
// the fence marks.
void EditorComponent::setLanguage(std::string_view languageId) {
  if (_disposed) return;
  _doc->languageId = std::string(languageId);
  _vm->syntaxEngine().setLanguage(languageId);
  _vm->syntaxEngine().parse(_doc->buffer);
  _vm->directSyntax().getDirectLanguageConfig(languageId);
  if (languageId == "markdown") {
    _isMd = 1;
    _vm->directSyntax().setDirectMarkdownState(1, "");
  } else {
    _isMd = 0;
    _vm->directSyntax().setDirectMarkdownState(0, "");
  }
  _coordinator->invalidate();
}

LineRange EditorComponent::getViewportRange() const {
  return _vm->viewport().getVisibleRange();
}

std::int64_t EditorComponent::getCursorLine() const {
  return _vm->direct().getDirectCursor().line;
}

std::int64_t EditorComponent::getCursorColumn() const {
  return _vm->direct().getDirectCursor().col;
}

bool EditorComponent::onKeyDown(std::string_view key, const EditorKeyModifiers& modifiers) {
  EditorKeyEvent event;
  event.key = std::string(key);
  event.code = std::string(key);
  event.ctrlKey = modifiers.ctrl;
  event.shiftKey = modifiers.shift;
  event.altKey = modifiers.alt;
  event.metaKey = modifiers.meta;
  return _vm->onKeyDown(event);
}

void EditorComponent::onTextInput(std::string_view text) {
  _vm->onTextInput(text);
}

bool EditorComponent::executeCommand(std::string_view id, const CommandArgs& args) {
  return _vm->executeCommand(id, args);
}

void EditorComponent::onResize(double width, double height) {
  // Kept here as well because _directRenderText uses the height to decide where to stop.
  _width = width;
  _height = height;
  _vm->onResize(width, height);
}

void EditorComponent::render() {
  _coordinator->render();
}

int EditorComponent::createVexaWidget() {
  const NativeViewHandle h = live();
  if (h == 0) return 0;
  const std::uint64_t window = _ffi->getHwnd(h);
  if (window == 0) return 0;
  return platform::ui_widget_wrap_native(static_cast<long long>(window));
}

void EditorComponent::attachToView(std::uint64_t parentWindow) {
  if (const NativeViewHandle h = live()) _ffi->setParent(h, parentWindow);
}

// ---- decorations, colours, disposal ----

void EditorComponent::pushDecorations(std::string_view json) {
  if (const NativeViewHandle h = live()) _ffi->renderDecorations(h, json);
}
void EditorComponent::setFindHighlights(std::string_view text) {
  if (const NativeViewHandle h = live()) _ffi->setFindHighlights(h, text);
}
void EditorComponent::clearFindHighlights() {
  if (const NativeViewHandle h = live()) _ffi->clearFindHighlights(h);
}
void EditorComponent::setLineDiagnostics(std::string_view text) {
  if (const NativeViewHandle h = live()) _ffi->setLineDiagnostics(h, text);
}
void EditorComponent::clearDiagnostics() {
  if (const NativeViewHandle h = live()) _ffi->clearDiagnostics(h);
}
void EditorComponent::setBreakpoints(std::string_view text) {
  if (const NativeViewHandle h = live()) _ffi->setBreakpoints(h, text);
}
void EditorComponent::setFoldRanges(std::string_view text) {
  if (const NativeViewHandle h = live()) _ffi->setFoldRanges(h, text);
}
void EditorComponent::setReadOnly(bool readOnly) {
  _readOnly = readOnly;
  if (const NativeViewHandle h = live()) _ffi->setReadOnly(h, readOnly ? 1 : 0);
}
void EditorComponent::setLineBackground(double a, double b, double c, double d, double e) {
  if (const NativeViewHandle h = live()) _ffi->setLineBackground(h, a, b, c, d, e);
}
void EditorComponent::clearLineBackgrounds() {
  if (const NativeViewHandle h = live()) _ffi->clearLineBackgrounds(h);
}
// The flag is set first, so live() already gives 0 during the teardown and a second call, such as
// the destructor's, returns at once. The slot is freed before the view goes, so the poll no longer
// finds this editor, and the coordinator stops listening before it destroys the view.
void EditorComponent::dispose() {
  if (_disposed) return;
  _disposed = true;
  unregisterEditorSlot(_editorSlot);
  EditorModule& module = editorModule();
  // Cleared only when this editor's view was the last one created. The interface is compared too,
  // since two interfaces may hand out the same handle number.
  if (module.lastNativeHandle == _nativeHandle && module.lastNativeFFI == _ffi) {
    module.lastNativeHandle = 0;
    module.lastNativeFFI = nullptr;
  }
  _coordinator->detach();
  _coordinator->destroy();
}

void setEditorContent(EditorComponent& component, std::string_view text) {
  component.setContent(text);
}

}  // namespace korvane::editor
