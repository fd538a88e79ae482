/*
 * Turns window input for one view into calls on that view. A key is looked up as a selector, which
 * goes to perform_selector, while typed characters arrive separately and go to insert_text as
 * UTF-8. Mouse presses and drags pass to the geometry code, wheel turns to scroll_by, and the
 * context menu reuses the same selectors as the keyboard. The handler keeps nothing but a
 * reference to the view, so the view has to outlive every call made through it.
 */
#include "native-surface/src/input_handler.h"
#include "native-surface/src/utf8.h"

#include <string>

#include "native-surface/src/view.h"

namespace korvane::editor::surface {
namespace {

using platform::surface::KeyModifiers;
using platform::surface::MenuItem;
using platform::surface::SurfaceKey;

// Alt is settled first, so ctrl+alt reaches only the two caret commands, with or without shift.
// Ctrl+Alt+C is therefore not a copy, which matters on layouts that report AltGr as ctrl+alt.
std::optional<std::string_view> ctrlKeySelector(SurfaceKey key, bool shift, bool alt) {
  if (alt) {
    if (key == SurfaceKey::Up) return "addCursorAbove:";
    if (key == SurfaceKey::Down) return "addCursorBelow:";
    return std::nullopt;
  }
  switch (key) {
    case SurfaceKey::A:
      return "selectAll:";
    case SurfaceKey::C:
      return "copy:";
    case SurfaceKey::V:
      return "paste:";
    case SurfaceKey::X:
      return "cut:";
    case SurfaceKey::Z:
      return shift ? "redo:" : "undo:";
    case SurfaceKey::Y:
      return "redo:";
    case SurfaceKey::D:
      return "selectNextOccurrence:";
    case SurfaceKey::L:
      // The optional is spelled out because a string literal and nullopt have no common type for
      // the conditional. Without shift the key stays unclaimed.
      return shift ? std::optional<std::string_view>("selectAllOccurrences:") : std::nullopt;
    case SurfaceKey::F:
      return "find:";
    case SurfaceKey::H:
      return "replace:";
    case SurfaceKey::G:
      return shift ? "findPrevious:" : "findNext:";
    case SurfaceKey::BracketLeft:
      return shift ? std::optional<std::string_view>("fold:") : std::nullopt;
    case SurfaceKey::BracketRight:
      return shift ? std::optional<std::string_view>("unfold:") : std::nullopt;
    case SurfaceKey::Left:
      return shift ? "moveWordLeftAndModifySelection:" : "moveWordLeft:";
    case SurfaceKey::Right:
      return shift ? "moveWordRightAndModifySelection:" : "moveWordRight:";
    case SurfaceKey::Home:
      return shift ? "moveToBeginningOfDocumentAndModifySelection:" : "moveToBeginningOfDocument:";
    case SurfaceKey::End:
      return shift ? "moveToEndOfDocumentAndModifySelection:" : "moveToEndOfDocument:";
    case SurfaceKey::Backspace:
      return "deleteWordBackward:";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> plainKeySelector(SurfaceKey key, bool shift) {
  switch (key) {
    case SurfaceKey::Backspace:
      return "deleteBackward:";
    case SurfaceKey::Tab:
      return shift ? "insertBacktab:" : "insertTab:";
    // A toolkit may report Shift+Tab as its own key or as Tab with shift; both end in the same
    // selector.
    case SurfaceKey::Backtab:
      return "insertBacktab:";
    case SurfaceKey::Return:
      return "insertNewline:";
    case SurfaceKey::Escape:
      return "cancelOperation:";
    case SurfaceKey::End:
      return shift ? "moveToEndOfLineAndModifySelection:" : "moveToEndOfLine:";
    case SurfaceKey::Home:
      return shift ? "moveToBeginningOfLineAndModifySelection:" : "moveToBeginningOfLine:";
    case SurfaceKey::Left:
      return shift ? "moveLeftAndModifySelection:" : "moveLeft:";
    case SurfaceKey::Up:
      return shift ? "moveUpAndModifySelection:" : "moveUp:";
    case SurfaceKey::Right:
      return shift ? "moveRightAndModifySelection:" : "moveRight:";
    case SurfaceKey::Down:
      return shift ? "moveDownAndModifySelection:" : "moveDown:";
    case SurfaceKey::Delete:
      return "deleteForward:";
    case SurfaceKey::PageUp:
      return shift ? "pageUpAndModifySelection:" : "pageUp:";
    case SurfaceKey::PageDown:
      return shift ? "pageDownAndModifySelection:" : "pageDown:";
    case SurfaceKey::F3:
      return shift ? "findPrevious:" : "findNext:";
    default:
      return std::nullopt;
  }
}

class InputHandler final : public platform::surface::InputSink {
 public:
  explicit InputHandler(EditorView& view) : view_(view) {}

  // Returns false, with the view untouched, when the key has no selector. True means only that a
  // selector was found and passed on, not that it changed anything.
  bool keyDown(SurfaceKey key, KeyModifiers modifiers) override {
    auto selector = key_to_selector(key, modifiers);
    if (!selector) return false;
    perform_selector(view_, *selector);
    return true;
  }

  // Uses the same lookup as keyDown, so the two cannot disagree, and has no side effects.
  bool takesKey(SurfaceKey key, KeyModifiers modifiers) const override {
    return key_to_selector(key, modifiers).has_value();
  }

  // Control codes such as 0x08 or 0x0D are dropped here, since Backspace and Return already act
  // through keyDown; letting them in would put raw control bytes into the text.
  void character(char32_t codePoint) override {
    if (!is_insertable_character(codePoint)) return;
    std::string text;
    append_utf8(text, codePoint);
    insert_text(view_, text);
  }

  void leftButtonDown(double x, double y, int clicks, KeyModifiers modifiers) override {
    on_mouse_down(view_, x, y, clicks,
                  (modifiers.shift ? kMouseShift : 0u) | (modifiers.alt ? kMouseAlt : 0u));
  }
  void leftButtonDrag(double x, double y) override { on_mouse_drag(view_, x, y); }

  void rightButtonDown(double x, double y) override {
    if (!view_.window) return;
    // Copied before the menu opens, because view_ may dangle once it closes; everything after the
    // menu must go through the view looked up from this handle.
    const ViewHandle handle = view_.handle;
    int id = view_.window->runContextMenu(x, y, context_menu_items());
    // The menu runs its own event loop: the view may have been destroyed meanwhile.
    EditorView* view = view_for_handle(handle);
    if (!view) return;
    switch (id) {
      case 1:
        perform_selector(*view, "cut:");
        break;
      case 2:
        perform_selector(*view, "copy:");
        break;
      case 3:
        perform_selector(*view, "paste:");
        break;
      case 4:
        perform_selector(*view, "selectAll:");
        break;
      default:
        break;
    }
  }

  // The 40.0 keeps the arithmetic in floating point, so small deltas are not lost: 120 scrolls by
  // -40, and 30 by -10.
  void wheel(int delta) override { scroll_by(view_, 0, -40.0 * delta / 120.0); }
  void wheelSideways(int delta) override { scroll_by(view_, -40.0 * delta / 120.0, 0); }
  void focusChanged(bool) override { repaint(view_); }

  // A repeated report of the same size stops here and does not wake the hook. The new size is
  // stored before the notification, so an owner that reacts at once reads the new values.
  void resized(int width, int height) override {
    if (view_.width == width && view_.height == height) return;
    view_.width = width;
    view_.height = height;
    // The editor lays out the new size as soon as it can, as it takes input: else the window
    // shows the old frame at the new size until the next poll.
    notify_input_queued();
  }

  // The qualifier is needed: inside the class, the member of the same name hides the namespace
  // function.
  void paint(Painter& painter) override { surface::paint(view_, painter); }

 private:
  EditorView& view_;
};

}  // namespace

// Ctrl wins over alt, and the two tables do not fall back on each other: Shift+F3 gives
// "findPrevious:", but Ctrl+F3 gives nothing.
std::optional<std::string_view> key_to_selector(SurfaceKey key, KeyModifiers modifiers) {
  if (modifiers.ctrl) return ctrlKeySelector(key, modifiers.shift, modifiers.alt);
  if (modifiers.alt) return std::nullopt;  // system keys stay with the window system
  return plainKeySelector(key, modifiers.shift);
}

// Rejects the control ranges, surrogates, which have no valid UTF-8 form, and values above the
// Unicode limit. Space (0x20) and 0xA0 are the first values accepted after each control range.
bool is_insertable_character(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp <= 0x10FFFF;
}

// The numbers are the ids rightButtonDown switches on, so both must change together. The empty
// entry's 0 matches no case there and does nothing.
const std::vector<MenuItem>& context_menu_items() {
  static const std::vector<MenuItem> items{
      {"Cut", 1}, {"Copy", 2}, {"Paste", 3}, {"", 0}, {"Select All", 4}};
  return items;
}

std::unique_ptr<platform::surface::InputSink> make_input_handler(EditorView& view) {
  return std::make_unique<InputHandler>(view);
}

}  // namespace korvane::editor::surface
