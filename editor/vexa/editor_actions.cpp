/*
 * Turns a numeric action code from the surface into work on the view model. A code is looked up
 * first as a key press, which goes through the view model's own key bindings, and only then as a
 * named command; the two tables share no code, and a code in neither does nothing. Clipboard
 * commands also carry text between the view model's clipboard and the native view's, before a
 * paste and after a cut or copy.
 */
#include "editor/vexa/editor_actions.h"

#include "editor/vexa/editor_component.h"

namespace korvane::editor {

// The three flags after the key name are ctrl, shift and alt in that order, so code 13 is
// Alt+ArrowLeft and code 15 is Shift+ArrowLeft. Codes 21 to 26 give nullopt because
// commandForAction serves them.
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

// Besides the plain edits this takes in Alt+Backspace (27) and Shift+Tab (38). Select all (21) and
// copy (23) answer false, so a caller that drops edits still lets them through.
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

// The key name fills both key and code, and metaKey keeps its default since KeyAction has no field
// for it.
EditorKeyEvent keyEventFor(const KeyAction& key) {
  EditorKeyEvent event;
  event.key = key.key;
  event.code = key.key;
  event.ctrlKey = key.ctrl;
  event.shiftKey = key.shift;
  event.altKey = key.alt;
  return event;
}

// Does not consult editsText, so a caller has to drop the edits of a read-only editor before
// calling.
bool EditorComponent::_dispatchAction(EditorViewModel& vm, int code,
                                      const std::optional<std::string>& pasted) {
  if (auto key = keyForAction(code)) return vm.onKeyDown(keyEventFor(*key));
  const char* id = commandForAction(code);
  if (id == nullptr) return false;
  // Zero once disposed: the clipboard exchange is then skipped, but the command still goes to the
  // view model.
  const NativeViewHandle h = live();
  if (code == 24 && h != 0) {
    // The user's clipboard is the system's: the editor pastes what it held at the key, which is
    // what the view may have shown already, or else what it holds now.
    vm.setClipboardText(pasted ? *pasted : _ffi->readClipboardText(h));
  }
  const bool served = vm.executeCommand(id);
  // Runs after the command because the command decides what the view model's clipboard holds; an
  // empty text leaves the system clipboard as it was. With a live view the answer for cut and copy
  // is false whatever executeCommand returned.
  if ((code == 22 || code == 23) && h != 0) {
    const std::string& text = vm.getClipboardText();
    if (!text.empty()) _ffi->setClipboardText(h, text);
    return false;
  }
  return served;
}

}  // namespace korvane::editor
