#include <cmath>

#include "editor/vexa/caught_failures.h"
#include "editor/vexa/editor_actions.h"
#include "editor/vexa/editor_component.h"
#include "editor/vexa/editor_slots.h"
#include "text/display_cells.h"

namespace korvane::editor {
namespace {

// UTF-8 of one typed code point; surrogates become U+FFFD, anything past U+10FFFF nothing.
std::string utf8Of(std::uint32_t c) {
  std::string out;
  if (c > 0x10FFFF) return out;
  text::appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? text::kReplacementCharacter : c);
  return out;
}

}  // namespace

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
  bool rendered = false;
  if (module.isIOSFlag > 0) {
    _ffi->prepareDirectFrame(h);
    _ffi->setGutterWidth(h, kDirectGutter);
    _directRenderText(_lastDirectText);
  } else {
    // One frame a tick: the view model's changes only mark it due, however many came.
    const double r = _ffi->needsRender(h);
    if (e > 0 || scrolled || resized || initial || r > 0 || _coordinator->frameDue()) {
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
      reportCaughtFailure("editor command");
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
      // A paste brings the clipboard's text as the view read it at the key.
      _dispatchAction(vm, code, code == 24 ? _ffi->eventText(h, index) : std::nullopt);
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
        const std::int64_t column = vm.columnAtCell(line, (x - kDirectGutter) / cw);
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

bool EditorComponent::_syncCursor(NativeViewHandle handle, EditorViewModel& vm, bool force) {
  // The caret drawn is the core's primary cursor, whatever moved it: a click, a merge of carets,
  // an edit.
  DirectCursor c = vm.direct().getDirectCursor();
  const std::vector<Cursor>& cursors = vm.cursors();
  if (!cursors.empty()) {
    const Cursor& primary = cursors.front();
    c.line = primary.line;
    c.col = primary.column;
    c.anchorLine = primary.selectionAnchor ? primary.selectionAnchor->line : -1;
    c.anchorCol = primary.selectionAnchor ? primary.selectionAnchor->column : 0;
  }
  const bool framed = _coordinator->frameCount() != _framesAtCaret;
  _framesAtCaret = _coordinator->frameCount();
  // The view's echo of the next input starts from the editor's caret: it hears of it after every
  // frame and whenever it moved.
  const std::array<std::int64_t, 5> position{c.line, c.col, c.anchorLine,
                                             c.anchorLine < 0 ? 0 : c.anchorCol,
                                             static_cast<std::int64_t>(cursors.size())};
  const bool placed = force || framed || position != _caretPositionSent;
  // Worked out every tick, but the text before the caret is read only when it may have changed.
  const std::array<std::uint64_t, 3> key{static_cast<std::uint64_t>(c.line),
                                         static_cast<std::uint64_t>(c.col), vm.textVersion()};
  if (key != _caretCellsKey) {
    _caretCells = vm.cellsBefore(c.line, c.col);
    _caretCellsKey = key;
  }
  const double x = RenderCoordinator::xOfCells(_caretCells, vm);
  const double y = _coordinator->computeYOffset(c.line, vm.viewport().scroll.scrollTop());
  const bool moved = _lastCaretSent != std::make_pair(x, y);
  bool sent = false;
  if (framed && _coordinator->caretSentInFrame() == std::make_pair(x, y)) {
    // The frame placed this very caret already.
  } else if (force || moved || framed) {
    _ffi->setCursor(handle, x, y, CursorStyle::Line);
    sent = true;
  }
  _lastCaretSent = std::make_pair(x, y);
  if (placed) {
    _ffi->setCaretPosition(handle, static_cast<double>(c.line + 1), static_cast<double>(c.col),
                           c.anchorLine < 0 ? 0 : static_cast<double>(c.anchorLine + 1),
                           static_cast<double>(position[3]), static_cast<double>(position[4]));
    _caretPositionSent = position;
  }
  return sent || placed;
}

}  // namespace korvane::editor
