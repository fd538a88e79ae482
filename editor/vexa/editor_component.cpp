#include "editor/vexa/editor_component.h"

#include <algorithm>
#include <cmath>

#include "editor/core/buffer/display_cells.h"
#include "editor/view_model/theme.h"
#include "native-surface/src/utf8.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"

namespace korvane::editor {
namespace {

class RuntimePollTimer final : public PollTimer {
 public:
  void startRepeating(int periodMs, std::function<void()> tick) override {
    platform::runtime_set_interval(periodMs, std::move(tick));
  }
};

struct EditorModule {
  std::array<EditorComponent*, kEditorSlotCount> slots{};
  int pollTimerStarted = 0;
  PollTimer* timer = nullptr;
  int isIOSFlag = 0;
  // The view created last and the interface it was made through.
  NativeViewHandle lastNativeHandle = 0;
  NativeEditorFFI* lastNativeFFI = nullptr;
  std::string pendingDecorationsJson;
  double measuredCharWidth = 8.5;
};

EditorModule& editorModule() {
  static EditorModule module;
  return module;
}

PollTimer& pollTimer() {
  static RuntimePollTimer runtimeTimer;
  EditorModule& m = editorModule();
  return m.timer != nullptr ? *m.timer : runtimeTimer;
}

// Direct path geometry: text starts this far from the view's left edge.
constexpr double kDirectGutter = 52;

struct KeyAction {
  const char* key;
  bool ctrl, shift, alt;
};

// Editing action codes to the key events the view model's bindings resolve. Codes 30 and up are
// the bindings the surface reaches beyond the first 29.
std::optional<KeyAction> keyForAction(int code) {
  switch (code) {
    case 1:
      return KeyAction{"ArrowLeft", false, false, false};
    case 2:
      return KeyAction{"ArrowRight", false, false, false};
    case 3:
      return KeyAction{"ArrowUp", false, false, false};
    case 4:
      return KeyAction{"ArrowDown", false, false, false};
    case 5:
      return KeyAction{"Home", false, false, false};
    case 6:
      return KeyAction{"End", false, false, false};
    // Ctrl+Home / Ctrl+End: the view model binds the document ends to Ctrl+Up / Ctrl+Down.
    case 7:
      return KeyAction{"ArrowUp", true, false, false};
    case 8:
      return KeyAction{"ArrowDown", true, false, false};
    case 9:
      return KeyAction{"Enter", false, false, false};
    case 10:
      return KeyAction{"Backspace", false, false, false};
    case 11:
      return KeyAction{"Delete", false, false, false};
    case 12:
      return KeyAction{"Tab", false, false, false};
    case 13:
      return KeyAction{"ArrowLeft", false, false, true};
    case 14:
      return KeyAction{"ArrowRight", false, false, true};
    case 15:
      return KeyAction{"ArrowLeft", false, true, false};
    case 16:
      return KeyAction{"ArrowRight", false, true, false};
    case 17:
      return KeyAction{"ArrowUp", false, true, false};
    case 18:
      return KeyAction{"ArrowDown", false, true, false};
    case 19:
      return KeyAction{"Home", false, true, false};
    case 20:
      return KeyAction{"End", false, true, false};
    case 27:
      return KeyAction{"Backspace", false, false, true};
    case 28:
      return KeyAction{"PageUp", false, false, false};
    case 29:
      return KeyAction{"PageDown", false, false, false};
    case 30:
      return KeyAction{"ArrowLeft", false, true, true};
    case 31:
      return KeyAction{"ArrowRight", false, true, true};
    case 32:
      return KeyAction{"ArrowUp", true, true, false};
    case 33:
      return KeyAction{"ArrowDown", true, true, false};
    case 34:
      return KeyAction{"ArrowUp", true, false, true};
    case 35:
      return KeyAction{"ArrowDown", true, false, true};
    case 36:
      return KeyAction{"PageUp", false, true, false};
    case 37:
      return KeyAction{"PageDown", false, true, false};
    case 38:
      return KeyAction{"Tab", false, true, false};
    case 39:
      return KeyAction{"Escape", false, false, false};
    case 40:
      return KeyAction{"d", true, false, false};
    case 41:
      return KeyAction{"l", true, true, false};
    case 42:
      return KeyAction{"f", true, false, false};
    case 43:
      return KeyAction{"h", true, false, false};
    case 44:
      return KeyAction{"g", true, false, false};
    case 45:
      return KeyAction{"g", true, true, false};
    case 46:
      return KeyAction{"[", true, true, false};
    case 47:
      return KeyAction{"]", true, true, false};
    default:
      return std::nullopt;
  }
}

const char* commandForAction(int code) {
  switch (code) {
    case 21:
      return "editor.action.selectAll";
    case 22:
      return "editor.action.cut";
    case 23:
      return "editor.action.copy";
    case 24:
      return "editor.action.paste";
    case 25:
      return "editor.action.undo";
    case 26:
      return "editor.action.redo";
    default:
      return nullptr;
  }
}

// Actions a read-only editor drops: every one that edits the text.
bool editsText(int code) {
  switch (code) {
    case 9:
    case 10:
    case 11:
    case 12:
    case 22:
    case 24:
    case 25:
    case 26:
    case 27:
    case 38:
      return true;
    default:
      return false;
  }
}

// UTF-8 of one typed code point; surrogates become U+FFFD, anything past U+10FFFF nothing.
std::string utf8Of(std::uint32_t c) {
  std::string out;
  if (c > 0x10FFFF) return out;
  surface::append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
  return out;
}

// Markdown fence marks: one letter per line, F inside a ``` block as seen before the line.
std::string fenceCacheOf(const TextBuffer& buffer, std::int64_t lineCount) {
  std::string cache;
  cache.reserve(static_cast<std::size_t>(lineCount));
  bool inFence = false;
  for (std::int64_t i = 0; i < lineCount; ++i) {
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

  _coordinator->attach(*_vm);
  const double w = _ffi->measureText(handle, "M");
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
  _lastDirectText = options.content;
  _directRenderText(options.content);
  _coordinator->clearLineCache();
  _editorSlot = registerEditorSlot(this);
  if (module.pollTimerStarted < 1) {
    module.pollTimerStarted = 1;
    pollTimer().startRepeating(kPollPeriodMs, [] { pollAllEditors(); });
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
  _vm->setTheme(theme);
  _coordinator->setFont(family, size);
  _coordinator->render();
}

std::function<void()> EditorComponent::onChange(std::function<void()> listener) {
  return _vm->onChange(std::move(listener));
}

// ---- event pump ----

void EditorComponent::flushEvents() {
  const NativeViewHandle h = live();
  if (h == 0) return;
  EditorModule& module = editorModule();
  const double w = _ffi->getViewWidth(h);
  const double ht = _ffi->getViewHeight(h);
  bool resized = false;
  if (w > 1 && ht > 1 && (std::abs(w - _width) > 1 || std::abs(ht - _height) > 1)) {
    _width = w;
    _height = ht;
    _vm->onResize(w, ht);
    resized = true;
  }
  const double d = _ffi->getScrollDelta(h);
  bool scrolled = false;
  if (d != 0) {
    _vm->viewport().scroll.scrollBy(0, -d);
    _ffi->clearScrollDelta(h);
    scrolled = true;
  }
  const bool initial = std::exchange(_needsInitialRender, false);
  const int e = _pollEvents();
  if (live() == 0) return;  // an event handler disposed this editor
  // Edits may keep every length the caret's cell count is kept by.
  if (e > 1) _caretCellsKey = {-1, -1, -1, -1};
  bool rendered = false;
  if (module.isIOSFlag > 0) {
    _ffi->prepareDirectFrame(h);
    _ffi->setGutterWidth(h, kDirectGutter);
    _directRenderText(_lastDirectText);
  } else {
    const double r = _ffi->needsRender(h);
    if (e > 0 || scrolled || resized || initial || r > 0) {
      _ffi->setGutterWidth(h, _vm->gutterWidth());
      _coordinator->render();
      rendered = true;
    }
  }
  // Decorations are appended to a frame once, not on every tick.
  if (rendered && module.pendingDecorationsJson.size() > 2) {
    _ffi->renderDecorations(h, module.pendingDecorationsJson);
  }
  // An idle editor sends nothing and asks for no repaint: only a tick that changed what the view
  // shows does.
  const bool changed = rendered || e > 0 || scrolled || resized || initial;
  const bool caretSent = _syncCursor(h, *_vm, changed);
  if (changed || caretSent) _ffi->invalidate(h);
}

int EditorComponent::_pollEvents() {
  const NativeViewHandle h = live();
  if (h == 0) return 0;
  const double n = _ffi->eventCount(h);
  if (!(n > 0)) return 0;
  bool changed = false;
  for (double i = 0; i < n; ++i) {
    const int kind = static_cast<int>(_ffi->eventKind(h, i));
    // A failing command ends that command only; the rest of the queue still runs.
    try {
      handEventToCore(*_vm, kind, h, i, changed);
    } catch (...) {
    }
    if (live() == 0) return changed ? 2 : 1;
  }
  _ffi->clearEvents(h);
  if (changed && editorModule().isIOSFlag > 0) _lastDirectText = _doc->buffer.getText();
  return changed ? 2 : 1;
}

void EditorComponent::handEventToCore(EditorViewModel& vm, int kind, NativeViewHandle h,
                                      double index, bool& changed) {
  switch (kind) {
    case 1: {
      if (_readOnly) return;
      const double c = _ffi->eventChar(h, index);
      if (c > 0) {
        const std::string text = utf8Of(static_cast<std::uint32_t>(c));
        if (text.empty()) return;
        changed = true;
        vm.onTextInput(text);
      }
      return;
    }
    case 2: {
      const int code = static_cast<int>(_ffi->eventCommand(h, index));
      if (_readOnly && editsText(code)) return;
      changed = true;
      _dispatchAction(vm, code);
      return;
    }
    case 3:
      vm.onScroll(EditorScrollEvent{-_ffi->eventX(h, index), -_ffi->eventY(h, index)});
      return;
    case 4: {
      const double x = _ffi->eventX(h, index);
      const double y = _ffi->eventY(h, index);
      if (editorModule().isIOSFlag > 0) {
        // Direct path: place the caret from the fixed direct geometry.
        const TextBuffer& buffer = _doc->buffer;
        const double scrollTop = vm.viewport().scroll.scrollTop();
        const double cw = editorModule().measuredCharWidth;
        const double lh = _coordinator->lineHeight();
        std::int64_t line = static_cast<std::int64_t>(std::floor((y + scrollTop) / lh));
        line = std::max<std::int64_t>(0, std::min(line, buffer.getLineCount() - 1));
        const std::int64_t column = columnAtCell(buffer.getLine(line), (x - kDirectGutter) / cw);
        vm.cursorManager().reset(line, column);
        vm.direct().setDirectCursor(line, column);
        vm.notifyChange();
        return;
      }
      const double clicks = _ffi->eventCommand(h, index);
      // A press carries its Shift and Alt as bits where a typed event has its character.
      const auto modifiers = static_cast<std::uint32_t>(_ffi->eventChar(h, index));
      EditorMouseEvent event{x, y, 0, clicks > 0 ? static_cast<int>(clicks) : 1};
      event.shiftKey = (modifiers & 1u) != 0;
      event.altKey = (modifiers & 2u) != 0;
      vm.onMouseDown(event);
      return;
    }
    case 5:
      vm.onMouseMove(EditorMouseEvent{_ffi->eventX(h, index), _ffi->eventY(h, index), 0, 1});
      return;
    default:
      return;
  }
}

bool EditorComponent::_dispatchAction(EditorViewModel& vm, int code) {
  if (auto key = keyForAction(code)) {
    EditorKeyEvent event;
    event.key = key->key;
    event.code = key->key;
    event.ctrlKey = key->ctrl;
    event.shiftKey = key->shift;
    event.altKey = key->alt;
    return vm.onKeyDown(event);
  }
  const char* id = commandForAction(code);
  if (id == nullptr) return false;
  const NativeViewHandle h = live();
  if (code == 24 && h != 0) {
    // The user's clipboard is the system's: the editor pastes what it holds.
    vm.setClipboardText(_ffi->readClipboardText(h));
  }
  const bool served = vm.executeCommand(id);
  if ((code == 22 || code == 23) && h != 0) {
    const std::string& text = vm.getClipboardText();
    if (!text.empty()) _ffi->setClipboardText(h, text);
    return false;
  }
  return served;
}

bool EditorComponent::_syncCursor(NativeViewHandle handle, EditorViewModel& vm, bool force) {
  const DirectCursor c = vm.direct().getDirectCursor();
  // Sent every tick: only the text before the caret is read, and only when it may have changed.
  const TextBuffer& buffer = vm.document().buffer;
  const std::array<std::int64_t, 4> key{c.line, c.col, buffer.getLineLength(c.line),
                                        buffer.getLength()};
  if (key != _caretCellsKey) {
    _caretCells = RenderCoordinator::cellsBeforeColumn(buffer, c.line, c.col);
    _caretCellsKey = key;
  }
  const double x = RenderCoordinator::xOfCells(_caretCells, vm);
  const double y = _coordinator->computeYOffset(c.line, vm.viewport().scroll.scrollTop());
  const bool moved = _lastCaretSent != std::make_pair(x, y);
  const bool framed = _coordinator->frameCount() != _framesAtCaret;
  if (!force && !moved && !framed) return false;
  _ffi->setCursor(handle, x, y, CursorStyle::Line);
  _lastCaretSent = std::make_pair(x, y);
  _framesAtCaret = _coordinator->frameCount();
  return true;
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
    const std::string text = vm.document().buffer.getLine(l);
    const std::int64_t a = l == l0 ? col0 : 0;
    const std::int64_t b = l == l1 ? col1 : static_cast<std::int64_t>(text.size());
    const auto x0 = static_cast<double>(cellsBefore(text, a));
    const auto x1 = static_cast<double>(cellsBefore(text, b));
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
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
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
  _caretCellsKey = {-1, -1, -1, -1};
  TextBuffer& buffer = _doc->buffer;
  if (buffer.getLength() > 0) buffer.delete_(0, buffer.getLength());
  buffer.insert(0, text);
  std::int64_t lineCount = 1;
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
void EditorComponent::setBgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setBgColor(h, r, g, b);
}
void EditorComponent::setFgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setFgColor(h, r, g, b);
}
void EditorComponent::setGutterFgColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setGutterFgColor(h, r, g, b);
}
void EditorComponent::setCursorColor(double r, double g, double b) {
  if (const NativeViewHandle h = live()) _ffi->setCursorColor(h, r, g, b);
}
void EditorComponent::setSelectionColor(double r, double g, double b, double a) {
  if (const NativeViewHandle h = live()) _ffi->setSelectionColor(h, r, g, b, a);
}

void EditorComponent::setThemeMode(int mode) {
  if (_disposed) return;
  _vm->directSyntax().setDirectTokenColors(mode);
  if (const NativeViewHandle h = live()) _ffi->clearLineCache(h);
  _coordinator->invalidate();
}

void EditorComponent::dispose() {
  if (_disposed) return;
  _disposed = true;
  unregisterEditorSlot(_editorSlot);
  EditorModule& module = editorModule();
  if (module.lastNativeHandle == _nativeHandle && module.lastNativeFFI == _ffi) {
    module.lastNativeHandle = 0;
    module.lastNativeFFI = nullptr;
  }
  _coordinator->detach();
  _coordinator->destroy();
}

// ---- module functions ----

int registerEditorSlot(EditorComponent* component) {
  auto& slots = editorModule().slots;
  for (int i = 0; i < kEditorSlotCount; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = component;
      return i;
    }
  }
  return -1;
}

void unregisterEditorSlot(int slot) {
  if (slot >= 0 && slot < kEditorSlotCount) editorModule().slots[slot] = nullptr;
}

void pollAllEditors() {
  for (int i = 0; i < kEditorSlotCount; ++i) {
    EditorComponent* component = editorModule().slots[i];
    if (component == nullptr) continue;
    try {
      component->flushEvents();
    } catch (...) {
      // One editor's failing tick does not stop the others.
    }
  }
}

EditorComponent* editorInSlot(int slot) {
  if (slot < 0 || slot >= kEditorSlotCount) return nullptr;
  return editorModule().slots[slot];
}

int getNativeWidget() {
  EditorModule& module = editorModule();
  if (module.lastNativeHandle == 0 || module.lastNativeFFI == nullptr) return 0;
  const std::uint64_t window = module.lastNativeFFI->getHwnd(module.lastNativeHandle);
  if (window == 0) return 0;
  return platform::ui_widget_wrap_native(static_cast<long long>(window));
}

void setDecorationsJson(std::string decorationsJson) {
  editorModule().pendingDecorationsJson = std::move(decorationsJson);
}

void setEditorContent(EditorComponent& component, std::string_view text) {
  component.setContent(text);
}

void setEditorBgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setBgColor(handle, r, g, b);
}
void setEditorFgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setFgColor(handle, r, g, b);
}
void setEditorGutterFgColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setGutterFgColor(handle, r, g, b);
}
void setEditorSelectionColor(NativeViewHandle handle, double r, double g, double b, double a) {
  surfaceEditorFFI().setSelectionColor(handle, r, g, b, a);
}
void setEditorCursorColor(NativeViewHandle handle, double r, double g, double b) {
  surfaceEditorFFI().setCursorColor(handle, r, g, b);
}

void installPollTimer(PollTimer* timer) {
  editorModule().timer = timer;
  editorModule().pollTimerStarted = 0;
}

bool pollTimerStarted() {
  return editorModule().pollTimerStarted > 0;
}

double measuredCharWidth() {
  return editorModule().measuredCharWidth;
}

}  // namespace korvane::editor
