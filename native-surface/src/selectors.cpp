// The editing commands the keyboard's selectors name, on the line copy or, for a view an editor
// drives, as the editor will do them; and wheel scrolling.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "native-surface/src/editing_detail.h"
#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"

namespace korvane::editor::surface {

using namespace detail;

void perform_selector(EditorView& view, std::string_view selector) {
  const int code = action_code_for_selector(selector);
  bool show = false;
  std::optional<std::string> pasted;
  if (driven(view)) {
    // The editor hands its clipboard over itself; of the rest only what the editor's rules give
    // from the state it last told is shown.
    if (selector == "deleteBackward:" || selector == "deleteWordBackward:") {
      // The editor deletes one character for Ctrl+Backspace too.
      show = echoDeleteLeft(view);
    } else if (selector == "moveLeft:" || selector == "moveRight:") {
      show = echoStep(view, selector == "moveLeft:");
    } else if (selector == "paste:" && !copyQueued(view)) {
      // One read of the clipboard for what is shown and what the editor pastes.
      pasted = read_clipboard(view);
      show = echoPaste(view, *pasted);
    }
    if (!show && code != 0 && selector != "copy:") forgetEcho(view);
  } else if (selector == "cut:") {
    if (view.anchor && !view.read_only && canEcho(view)) {
      write_clipboard(view, selection_text(view));
      delete_selection(view);
      show = true;
    }
  } else if (selector == "copy:") {
    if (view.anchor && canEcho(view)) write_clipboard(view, selection_text(view));
  } else if (selector == "paste:") {
    if (!view.read_only) {
      pasted = read_clipboard(view);
      if (!pasted->empty()) {
        paste(view, *pasted);
        show = true;
      }
    }
  } else if (selector == "moveUp:" || selector == "moveDown:") {
    view.anchor.reset();
    view.selections.clear();
    show = moveVertically(view, selector == "moveUp:" ? -1 : 1);
  } else if (selector == "moveLeft:" || selector == "moveRight:") {
    const bool left = selector == "moveLeft:";
    auto ends = selectionEnds(view);
    view.anchor.reset();
    if (ends) {
      // Collapse to the selection's outer end on that side before stepping.
      const Anchor& target = left ? ends->start : ends->end;
      std::size_t targetIndex = left ? ends->startIndex : ends->endIndex;
      bool anchorIsTarget = !(target.line == view.caret_line && target.column == view.caret_column);
      if (anchorIsTarget) {
        view.caret_line = target.line;
        view.caret_column = target.column;
        setCaretY(view, view.lines[targetIndex].y);
      }
    }
    view.selections.clear();
    show = left ? stepLeft(view) : stepRight(view);
  } else if (selector == "selectAll:") {
    if (!view.lines.empty()) {
      view.anchor = Anchor{view.lines.front().line_number, 0};
      view.caret_line = view.lines.back().line_number;
      view.caret_column = line_length(view.lines.back());
      setCaretY(view, view.lines.back().y);
      update_selection_rects(view);
      show = true;
    }
  } else if (selector == "insertNewline:") {
    if (!view.read_only && canEcho(view)) {
      delete_selection(view);
      if (auto index = indexOf(view, view.caret_line)) {
        splitAtCaret(view, *index);
        view.max_line_number = view.lines.back().line_number;
        show = true;
      }
    }
  } else if (selector == "deleteBackward:" || selector == "deleteWordBackward:") {
    // The editor deletes one character for Ctrl+Backspace too; the copy shows the same.
    if (!view.read_only && (!view.anchor || canEcho(view))) show = deleteBackward(view);
  } else if (selector == "moveToBeginningOfLine:") {
    view.anchor.reset();
    view.selections.clear();
    view.caret_column = 0;
    show = true;
  } else if (selector == "moveToEndOfLine:") {
    view.anchor.reset();
    view.selections.clear();
    if (EditorLine* line = find_line(view, view.caret_line)) {
      view.caret_column = line_length(*line);
      show = true;
    }
  } else if (selector == "moveUpAndModifySelection:" || selector == "moveDownAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = moveVertically(view, selector == "moveUpAndModifySelection:" ? -1 : 1);
    if (show) update_selection_rects(view);
  } else if (selector == "moveLeftAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = stepLeft(view);
    update_selection_rects(view);
  } else if (selector == "moveRightAndModifySelection:") {
    anchorAtCaretIfNone(view);
    show = stepRight(view);
    if (show) update_selection_rects(view);
  } else if (selector == "moveToBeginningOfLineAndModifySelection:") {
    anchorAtCaretIfNone(view);
    view.caret_column = 0;
    update_selection_rects(view);
    show = true;
  } else if (selector == "moveToEndOfLineAndModifySelection:") {
    anchorAtCaretIfNone(view);
    if (EditorLine* line = find_line(view, view.caret_line)) {
      view.caret_column = line_length(*line);
      update_selection_rects(view);
      show = true;
    }
  }
  if (code != 0) pushEvent(view, EditorEvent{0, 0, kEventAction, 0, code, std::move(pasted)});
  if (show) {
    sync_caret_pixel(view);
    repaint(view);
  }
}

void scroll_by(EditorView& view, double dx, double dy) {
  if (view.lines.empty()) return;
  const double scale = dpiScale(view);
  // The editor owns the horizontal scroll: it bounds it and sends it back with its next frame.
  if (dx != 0 && std::isfinite(dx))
    pushEvent(view, EditorEvent{-dx / scale, 0, kEventScroll, 0, 0});
  double shift = 0;
  if (view.frame_has_viewport && view.frame_line_height) {
    // Lines from the editor's cache: the document, not the few visible lines, bounds the scroll.
    double extent = *view.frame_line_height * view.frame_line_count;
    double maxTop = std::max(0.0, extent - view.height / scale);
    double top = std::clamp(view.frame_scroll_top + dy / scale, 0.0, maxTop);
    shift = view.frame_scroll_top - top;
    if (std::abs(shift) >= 0.1) view.frame_scroll_top = top;
  } else if (view.frame_origin) {
    double h = view.height / scale;
    double c = line_height(view) * static_cast<double>(view.lines.size());
    if (h < c) {
      double top = view.lines.front().y;
      double lowest = h + *view.frame_origin - c;
      double newTop = std::min(*view.frame_origin, std::max(lowest, top - dy / scale));
      shift = newTop - top;
    }
  } else {
    shift = -dy / scale;
  }
  if (!(std::abs(shift) >= 0.1)) return;
  view.scroll_delta += shift;
  if (driven(view)) {
    // The frame is moved only when the editor's will match it: not from an unknown state, nor
    // behind queued input (the pump scrolls before it takes the queue, and an edit there may
    // scroll back to its caret), nor to within a pixel of the bottom, which the editor may place
    // a pixel higher.
    const double maxTop = std::max(
        0.0, view.frame_line_height.value_or(0) * view.frame_line_count - view.height / scale);
    if (view.echo != Echo::Known || !view.events.empty() || !view.frame_has_viewport ||
        (view.frame_scroll_top > maxTop - 2 && maxTop > 0)) {
      forgetEcho(view);
      return;
    }
    // The editor moves its carets and suggestion with the text.
    for (CursorData& c : view.cursors) c.y += shift;
    if (view.ghost_text) view.ghost_text->y += shift;
  }
  for (EditorLine& line : view.lines) line.y += shift;
  if (view.caret) view.caret->y += shift;
  for (SelectionRegion& s : view.selections) s.y += shift;
  for (DecorationOverlay& d : view.decorations) d.y += shift;
  repaint(view);
}
}  // namespace korvane::editor::surface
