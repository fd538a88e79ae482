// What the view's editing files share: lookups in the line copy, the caret's moves over it, the
// echo of input a driven view shows before the editor's frame, and the event queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native-surface/src/view.h"

namespace korvane::editor::surface::detail {

std::optional<std::size_t> indexOf(const EditorView& view, std::int32_t number);
// Colours the line copy again after an edit of it.
void retokenize(EditorLine& line);
// The code points of a UTF-8 text; a malformed byte reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view text);
void pushEvent(EditorView& view, EditorEvent event);
double dpiScale(const EditorView& view);

// Moves the caret to the character boundary under a window point; returns the point in view
// units.
std::pair<double, double> placeCaretAt(EditorView& view, double x, double y);

// ---- Selection and caret moves in the copy ----
struct Ends {
  Anchor start;
  Anchor end;
  std::size_t startIndex;
  std::size_t endIndex;
};
// The selection's ends in line-copy order; none without an anchor or when a line is missing.
std::optional<Ends> selectionEnds(const EditorView& view);
// Whether the copy holds the text at the caret and at the selection's other end, so that an edit
// there can be shown before the editor's frame. A long line's copy is only the part in view.
bool canEcho(const EditorView& view);
void setCaretY(EditorView& view, double y);
// One line up or down, one character left or right; true when the caret moved.
bool moveVertically(EditorView& view, int direction);
bool stepLeft(EditorView& view);
bool stepRight(EditorView& view);
void anchorAtCaretIfNone(EditorView& view);

// ---- Edits of the copy ----
// Splits the line at the caret; the rest becomes the next line, one line height lower.
void splitAtCaret(EditorView& view, std::size_t index);
bool deleteBackward(EditorView& view);
void paste(EditorView& view, std::string_view text);

// ---- The echo of a view an editor drives ----
bool driven(const EditorView& view);
// Input whose result the view cannot tell: nothing of it is shown, nor of what follows it, until
// the editor's next caret.
void forgetEcho(EditorView& view);
bool echoTyped(EditorView& view, std::string_view bytes);
bool echoDeleteLeft(EditorView& view);
bool echoStep(EditorView& view, bool left);
bool echoPaste(EditorView& view, const std::string& text);
// Whether a copy waits in the queue: the editor puts its text on the clipboard when it takes the
// copy, so a paste behind it pastes that text, not what the clipboard holds now.
bool copyQueued(const EditorView& view);
bool echoClick(EditorView& view, double x, double y);

}  // namespace korvane::editor::surface::detail
