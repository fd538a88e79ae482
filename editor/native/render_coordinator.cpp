#include "editor/native/render_coordinator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "editor/view_model/editor_view_model.h"
#include "text/display_cells.h"

namespace korvane::editor {
namespace {

// Appends the shortest decimal text that reads back as the same number (3, 12.5, -21, 1e+05).
// Whole numbers, nearly all of a frame's, are written as integers where that text is the shortest
// one too: a frame of thousands of carets writes tens of thousands of them.
void appendNumber(std::string& out, double value) {
  char buf[32];
  if (value == std::trunc(value) && std::abs(value) < 9007199254740992.0 &&
      !(value == 0 && std::signbit(value))) {
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
    const std::string_view whole(buf, static_cast<std::size_t>(end - buf));
    // The exponent form (d.ddde+XX) wins when the number ends in enough zeros.
    const std::size_t digits = whole.size() - (value < 0 ? 1 : 0);
    std::size_t zeros = 0;
    while (zeros + 1 < digits && whole[whole.size() - 1 - zeros] == '0') ++zeros;
    const std::size_t significant = digits - zeros;
    const std::size_t exponentForm =
        significant + (significant > 1 ? 1 : 0) + 2 + (digits - 1 < 100 ? 2 : 3);
    if (digits <= exponentForm) {
      out.append(whole);
      return;
    }
  }
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buf, end);
}

void appendColorField(std::string& out, std::string_view color) {
  if (!color.empty() && color.front() == '#') color.remove_prefix(1);
  out.append(color);
}

int styleCode(std::string_view fontStyle) {
  if (fontStyle == "italic") return 1;
  if (fontStyle == "bold" || fontStyle == "bold-italic") return 2;
  if (fontStyle == "heading-lg") return 3;
  if (fontStyle == "heading-md") return 4;
  return 0;
}

// Cells before each position, counted in one pass per line: a frame with thousands of carets or
// selections on one line reads that line once, not once for each.
std::vector<std::int64_t> cellsAtEach(const EditorViewModel& vm, const std::vector<Position>& at) {
  std::vector<std::size_t> order(at.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&at](std::size_t a, std::size_t b) {
    return at[a].line != at[b].line ? at[a].line < at[b].line : at[a].column < at[b].column;
  });
  std::vector<std::int64_t> out(at.size());
  std::vector<std::int64_t> columns;
  std::vector<std::int64_t> cells;
  for (std::size_t i = 0; i < order.size();) {
    const std::int64_t line = at[order[i]].line;
    std::size_t j = i;
    columns.clear();
    for (; j < order.size() && at[order[j]].line == line; ++j) {
      columns.push_back(at[order[j]].column);
    }
    cells.resize(columns.size());
    vm.cellsBeforeEach(line, columns, cells);
    for (std::size_t k = 0; k < columns.size(); ++k) out[order[i + k]] = cells[k];
    i = j;
  }
  return out;
}

// The columns of each line that a frame shows, with two cells to spare on either side: carets and
// selection pieces outside them are scrolled out sideways and are not sent, so thousands of carets
// along a long line cost what the few in view do.
class ShownColumns {
 public:
  explicit ShownColumns(const EditorViewModel& vm) : _vm(vm) {
    const double cw = vm.getCharWidth();
    const double left = vm.viewport().scroll.scrollLeft();
    const double textWidth = std::max(0.0, vm.viewport().widthPx() - vm.gutterWidth());
    _all = !(cw > 0);
    if (_all) return;
    _firstCell = static_cast<std::int64_t>(std::floor(left / cw)) - 2;
    _lastCell = static_cast<std::int64_t>(std::ceil((left + textWidth) / cw)) + 2;
  }
  // Whether columns from `from` to `to` of the line reach into the shown columns.
  bool reaches(std::int64_t line, std::int64_t from, std::int64_t to) {
    if (_all) return true;
    if (line != _line) {
      _line = line;
      _first = _firstCell <= 0 ? 0 : _vm.pointAtOrBefore(line, _firstCell).column;
      _last = _vm.pointAtOrBefore(line, _lastCell).column;
    }
    return to >= _first && from <= _last;
  }

 private:
  const EditorViewModel& _vm;
  bool _all = true;
  std::int64_t _firstCell = 0;
  std::int64_t _lastCell = 0;
  std::int64_t _line = -1;
  std::int64_t _first = 0;
  std::int64_t _last = 0;
};

int caretStyle(std::string_view style) {
  if (style == "block") return CursorStyle::Block;
  if (style == "underline") return CursorStyle::Underline;
  return CursorStyle::Line;
}

}  // namespace

RenderCoordinator::RenderCoordinator(NativeEditorFFI& ffi, RenderConfig& config)
    : _ffi(ffi), _config(config), _lineHeightPx(config.fontSize * config.lineHeight) {}

RenderCoordinator::~RenderCoordinator() {
  detach();
}

NativeViewHandle RenderCoordinator::create(double width, double height) {
  if (_handle != 0) destroy();
  _handle = _ffi.create(width, height);
  _ffi.setFont(_handle, _config.fontFamily, _config.fontSize);
  _charWidth = _ffi.measureText(_handle, "M");
  return _handle;
}

void RenderCoordinator::destroy() {
  if (_handle == 0) return;
  detach();
  _ffi.destroy(_handle);
  _handle = 0;
  _lastCursorKey.clear();
  _lastSelectionKey.clear();
  _lastScrollLeft = 0;
  // A later view must get every line again.
  clearLineCache();
}

void RenderCoordinator::attach(EditorViewModel& viewModel) {
  detach();
  _viewModel = &viewModel;
  viewModel.setCharWidth(_charWidth);
  _unsubscribe = viewModel.onChange([this] { _frameDue = true; });
  render();
}

void RenderCoordinator::detach() {
  if (_unsubscribe) {
    auto unsubscribe = std::move(_unsubscribe);
    _unsubscribe = nullptr;
    unsubscribe();
  }
  _viewModel = nullptr;
}

void RenderCoordinator::render() {
  if (_handle == 0 || _viewModel == nullptr) return;
  EditorViewModel& vm = *_viewModel;
  const NativeViewHandle h = _handle;
  _ffi.beginFrame(h);
  ++_frames;
  _frameDue = false;
  _caretInFrame.reset();
  const ScrollState scroll = vm.scrollState();
  const std::vector<LineRenderData> lines = vm.visibleLines();
  for (const LineRenderData& line : lines) {
    const std::int64_t n = line.lineNumber;
    // Colours and backgrounds change on lines whose text did not ("/*" above them, a fence
    // opened): a line goes again when any of the three changed.
    std::string packed = packLine(line.tokens, line.lineBg);
    const auto [at, fresh] = _lineCache.try_emplace(n);
    SentLine& sent = at->second;
    const bool changed = fresh || sent.content != line.content || sent.tokens != packed ||
                         sent.start != line.contentStart || sent.cell != line.contentCell ||
                         sent.length != line.lineLength;
    if (!changed) continue;
    if (line.isPart()) {
      _ffi.cacheLinePart(h, static_cast<double>(n + 1), line.content, packed,
                         static_cast<double>(line.contentStart),
                         static_cast<double>(line.contentCell),
                         static_cast<double>(line.lineLength));
    } else {
      _ffi.cacheLine(h, static_cast<double>(n + 1), line.content, packed);
    }
    sent.content = line.content;
    sent.tokens = std::move(packed);
    sent.start = line.contentStart;
    sent.cell = line.contentCell;
    sent.length = line.lineLength;
  }
  if (!lines.empty()) {
    _ffi.setViewport(h, static_cast<double>(lines.front().lineNumber + 1),
                     static_cast<double>(lines.back().lineNumber + 1), scroll.scrollTop,
                     static_cast<double>(vm.document().buffer.getLineCount()), lineHeight());
  }
  // Before the carets: the view maps them back to columns through it.
  if (scroll.scrollLeft != _lastScrollLeft) {
    _ffi.scroll(h, scroll.scrollLeft);
    _lastScrollLeft = scroll.scrollLeft;
  }
  renderCursors(h, vm);
  renderSelections(h, vm);
  renderGhostText(h, vm);
  _ffi.endFrame(h);
}

void RenderCoordinator::invalidate() {
  _lastCursorKey.clear();
  _lastSelectionKey.clear();
  clearLineCache();
  if (_handle != 0) _ffi.invalidate(_handle);
  render();
}

void RenderCoordinator::clearLineCache() {
  _lineCache.clear();
}

void RenderCoordinator::setFont(std::string_view family, double size) {
  _config.fontFamily = std::string(family);
  _config.fontSize = size;
  _lineHeightPx = size * _config.lineHeight;
  if (_handle == 0) return;
  _ffi.setFont(_handle, family, size);
  const double width = _ffi.measureText(_handle, "M");
  if (width > 0) _charWidth = width;
  if (_viewModel != nullptr) _viewModel->setCharWidth(_charWidth);
  invalidate();
}

double RenderCoordinator::measureText(std::string_view text) {
  if (_handle == 0) return static_cast<double>(text.size()) * _charWidth;
  return _ffi.measureText(_handle, text);
}

double RenderCoordinator::measureTextWidth(NativeViewHandle handle, std::string_view text) {
  if (text.empty()) return 0;
  return _ffi.measureText(handle, text);
}

double RenderCoordinator::lineHeight() const {
  if (_viewModel != nullptr) {
    const double base = _viewModel->viewport().lineHeightCache.baseLineHeight();
    if (base > 0) return base;
  }
  return _config.fontSize + _config.fontSize / 2;
}

double RenderCoordinator::computeYOffset(std::int64_t line, double scrollTop) const {
  return static_cast<double>(line) * lineHeight() - scrollTop;
}

double RenderCoordinator::computeCursorX(const Cursor& cursor,
                                         const EditorViewModel& viewModel) const {
  // The surface draws the line on the character grid, so the caret counts cells, not bytes.
  return xOfCells(viewModel.cellsBefore(cursor.line, cursor.column), viewModel);
}

double RenderCoordinator::xOfCells(std::int64_t cells, const EditorViewModel& viewModel) {
  return static_cast<double>(cells) * viewModel.getCharWidth() + viewModel.gutterWidth() -
         viewModel.viewport().scroll.scrollLeft();
}

void RenderCoordinator::renderCursors(NativeViewHandle handle, EditorViewModel& vm) {
  const std::vector<Cursor>& cursors = vm.cursors();
  const CursorRenderState state = vm.cursorRenderState();
  const double scrollTop = vm.scrollState().scrollTop;
  if (!state.visible || cursors.empty()) return;
  const int style = caretStyle(state.style);
  // Several carets go for the lines and columns a frame can show.
  const LineRange shown = vm.viewport().getVisibleRange();
  ShownColumns columns(vm);
  std::vector<Position> at;
  for (const Cursor& c : cursors) {
    if (cursors.size() == 1 || (c.line >= shown.startLine && c.line < shown.endLine &&
                                columns.reaches(c.line, c.column, c.column))) {
      at.push_back(c.position());
    }
  }
  const std::vector<std::int64_t> cells = cellsAtEach(vm, at);
  // The key is where the carets are drawn, not their lines and columns: an edit that leaves a
  // caret's column but changes the text before it (a tab, a wider character) moves it too.
  std::string json = "[";
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"x\":";
    appendNumber(json, xOfCells(cells[i], vm));
    json += ",\"y\":";
    appendNumber(json, computeYOffset(at[i].line, scrollTop));
    json += ",\"style\":";
    appendNumber(json, style);
    json += '}';
  }
  json += ']';
  const bool keyChanged = json != _lastCursorKey;
  if (cursors.size() == 1) {
    if (!keyChanged) return;
    _lastCursorKey = std::move(json);
    const double x = xOfCells(cells.front(), vm);
    const double y = computeYOffset(cursors.front().line, scrollTop);
    _ffi.setCursor(handle, x, y, style);
    if (style == CursorStyle::Line) _caretInFrame = std::make_pair(x, y);
    return;
  }
  // The view empties its caret list when a frame begins, so several carets go in every frame.
  _ffi.setCursors(handle, json);
  _lastCursorKey = std::move(json);
}

void RenderCoordinator::renderSelections(NativeViewHandle handle, EditorViewModel& vm) {
  const std::vector<SelectionRange> selections = vm.selections();
  const ScrollState scroll = vm.scrollState();
  const double scrollTop = scroll.scrollTop;
  // Rectangles go for the lines a frame can show: a selection over a whole large document would
  // otherwise send one per line of it on every scroll.
  const LineRange shown = vm.viewport().getVisibleRange();
  struct Rect {
    double x, y, w, h;
  };
  std::vector<Rect> rects;
  const TextBuffer& buffer = vm.document().buffer;
  const double gutter = vm.gutterWidth();
  const double height = lineHeight();
  // Each selection's piece of each shown line within the shown columns, then the cells at both
  // ends of all of them.
  ShownColumns columns(vm);
  std::vector<Position> ends;
  for (const SelectionRange& s : selections) {
    if (s.startLine == s.endLine && s.startColumn == s.endColumn) continue;
    const std::int64_t first = std::max(s.startLine, shown.startLine);
    const std::int64_t last = std::min(s.endLine, shown.endLine - 1);
    for (std::int64_t line = first; line <= last; ++line) {
      const std::int64_t c0 = line == s.startLine ? s.startColumn : 0;
      const std::int64_t c1 = line == s.endLine ? s.endColumn : buffer.getLineLength(line);
      if (!columns.reaches(line, c0, c1)) continue;
      ends.push_back(Position{line, c0});
      ends.push_back(Position{line, c1});
    }
  }
  const std::vector<std::int64_t> cells = cellsAtEach(vm, ends);
  const double width = vm.getCharWidth();
  for (std::size_t k = 0; k < ends.size(); k += 2) {
    const auto x0 = static_cast<double>(cells[k]);
    const auto x1 = static_cast<double>(cells[k + 1]);
    double left = x0 * width + gutter - scroll.scrollLeft;
    double right = x1 * width + gutter - scroll.scrollLeft;
    // What is scrolled off to the left is not drawn over the gutter.
    left = std::max(left, gutter);
    if (right <= left && x1 > x0) continue;
    rects.push_back(
        Rect{left, computeYOffset(ends[k].line, scrollTop), std::max(0.0, right - left), height});
  }
  // The key is the rectangles themselves: an edit under a selection whose ends stay (an indent
  // of its middle lines) changes their widths all the same.
  std::string key = "@";
  for (const Rect& r : rects) {
    for (const double v : {r.x, r.y, r.w, r.h}) {
      appendNumber(key, v);
      key += ',';
    }
    key += '|';
  }
  if (key == _lastSelectionKey) return;
  _lastSelectionKey = std::move(key);
  _ffi.beginSelections(handle, static_cast<double>(rects.size()));
  for (const Rect& r : rects) _ffi.addSelectionRect(handle, r.x, r.y, r.w, r.h);
}

void RenderCoordinator::renderGhostText(NativeViewHandle handle, EditorViewModel& vm) {
  const auto state = vm.ghostText().state();
  if (!state) return;
  const std::vector<Cursor>& cursors = vm.cursors();
  if (cursors.empty()) return;
  const double scrollTop = vm.scrollState().scrollTop;
  _ffi.renderGhostText(handle, state->text, computeCursorX(cursors.front(), vm),
                       computeYOffset(cursors.front().line, scrollTop), "#808080");
}

std::string RenderCoordinator::packTokens(const LineTokens& tokens) {
  std::string out;
  out.reserve(tokens.size() * 16);
  for (const ColoredToken& token : tokens) {
    out += std::to_string(token.startColumn);
    out += ',';
    out += std::to_string(token.endColumn);
    out += ',';
    appendColorField(out, token.color);
    out += ',';
    out += std::to_string(styleCode(token.fontStyle));
    out += '|';
  }
  return out;
}

std::string RenderCoordinator::packLine(const LineTokens& tokens, std::string_view lineBg) {
  if (lineBg.empty()) return packTokens(tokens);
  std::string out = "BG:";
  appendColorField(out, lineBg);
  out += '|';
  out += packTokens(tokens);
  return out;
}

}  // namespace korvane::editor
