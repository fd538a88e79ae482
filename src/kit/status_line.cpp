/*
 * Creates one status label per screen and writes every message to both in the same loop, which
 * keeps them equal. createStatusLine has to run first, as the other functions use the handles it
 * stores.
 */
#include "src/kit/status_line.h"
#include "src/kit/palette.h"

#include "platform/ui/ui.h"
#include "src/app_state.h"

namespace korvane {

using namespace platform;

namespace {

UiHandle createLabel() {
  UiHandle label = ui_text_create("");
  ui_widget_set_font_size(label, 12);
  ui_text_set_font_family(label, app().uiFontFamily);
  ui_text_set_single_line(label);
  return label;
}

}  // namespace

void createStatusLine() {
  auto& s = app();
  s.statusLine = createLabel();
  s.workspaceStatusLine = createLabel();
}

void setStatus(const std::string& text, bool isError) {
  const Rgb& c = isError ? kError : kSuccess;
  for (UiHandle line : {app().statusLine, app().workspaceStatusLine}) {
    ui_text_set_string(line, text);
    ui_text_set_color(line, c.r, c.g, c.b, 1);
  }
}

void clearStatus() {
  // The colour is left as it was; the next setStatus sets it along with the text.
  for (UiHandle line : {app().statusLine, app().workspaceStatusLine}) ui_text_set_string(line, "");
}

}  // namespace korvane
