/*
 * Keeps one label in the app state, which each message overwrites, so createStatusLine must run
 * before setStatus.
 */
#include "src/status_line.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"

namespace korvane {

using namespace platform;

void createStatusLine() {
  auto& s = app();
  s.statusLine = ui_text_create("");
  ui_widget_set_font_size(s.statusLine, 12);
  ui_text_set_font_family(s.statusLine, s.uiFontFamily);
  ui_widget_set_hidden(s.statusLine, true);
}

// Nothing here hides the label again: a message stays until the next, and an empty text leaves it
// shown but blank.
void setStatus(const std::string& text, bool isError) {
  // The same in both modes: the palette's error and success entries.
  constexpr Rgb kError{0.91, 0.341, 0.165};
  constexpr Rgb kSuccess{0.18, 0.769, 0.714};
  const Rgb& c = isError ? kError : kSuccess;
  UiHandle line = app().statusLine;
  ui_text_set_string(line, text);
  ui_text_set_color(line, c.r, c.g, c.b, 1);
  ui_widget_set_hidden(line, false);
}

}  // namespace korvane
