/*
 * Keeps the usage-statistics choice in a stored setting and shows it as a row with a state text
 * and two buttons, one visible at a time. A click writes the new value, then the row is refreshed
 * from what the store returns. The widget handles live in the shared app state, so
 * buildStatisticsRow has to run before a click handler does.
 */
#include "src/kit/statistics_setting.h"
#include "src/kit/palette.h"

#include "platform/ui/ui.h"
#include "src/data/connection_store.h"
#include "src/kit/screen_kit.h"

namespace korvane {

using namespace platform;

namespace {

constexpr const char* kKey = "analyticsEnabled";

// Shows the stored state: the state text and the one box whose button changes it. Read back
// from the store after every change, so a write that did not take never shows as done.
void showStoredState() {
  const auto& s = app();
  bool enabled = isAnalyticsEnabled();
  ui_text_set_string(s.statisticsStateText, enabled ? "Enabled" : "Disabled");
  ui_widget_set_hidden(s.disableStatisticsBox, !enabled);
  ui_widget_set_hidden(s.enableStatisticsBox, enabled);
}

UiHandle rowText(const std::string& text, double size, const Rgb& color, double alpha) {
  return uiFontText(text, size, -1, color, alpha);
}

}  // namespace

bool isAnalyticsEnabled() {
  std::string v = getAppState(kKey);
  // The match is exact, so a stored "False" or an empty text still reads as on.
  return !(v == "0" || v == "false");
}

void setAnalyticsEnabled(bool enabled) {
  setAppState(kKey, enabled ? "1" : "0");
}

StatisticsRow buildStatisticsRow() {
  auto& s = app();
  // The handles are kept for showStoredState; building a second row replaces them, and later
  // clicks then update that newer row only.
  s.statisticsTitle = rowText("Anonymous usage statistics", 14, s.palette.text, 1);
  s.statisticsDescription = rowText("Helps improve Korvane. No personal data is collected.", 12,
                                    s.palette.mutedText, 0.7);
  s.statisticsStateText = rowText(isAnalyticsEnabled() ? "Enabled" : "Disabled", 13, kAccent, 1);

  // Each button gets a box of its own because the box, not the button, is what gets hidden.
  s.disableStatisticsBox = ui_vstack_create(0);
  s.enableStatisticsBox = ui_vstack_create(0);

  s.disableStatisticsButton = ui_button_create("Disable", disableAnalytics);
  ui_button_set_bordered(s.disableStatisticsButton, false);
  ui_button_set_text_color(s.disableStatisticsButton, kError.r, kError.g, kError.b, 1);
  ui_widget_add_child(s.disableStatisticsBox, s.disableStatisticsButton);

  s.enableStatisticsButton = ui_button_create("Enable", enableAnalytics);
  ui_button_set_bordered(s.enableStatisticsButton, false);
  ui_button_set_text_color(s.enableStatisticsButton, kSuccess.r, kSuccess.g, kSuccess.b, 1);
  ui_widget_add_child(s.enableStatisticsBox, s.enableStatisticsButton);

  // The first state follows the same rule as showStoredState: with "0" stored, the box with
  // "Disable" is hidden and the one with "Enable" shows.
  ui_widget_set_hidden(s.disableStatisticsBox, !isAnalyticsEnabled());
  ui_widget_set_hidden(s.enableStatisticsBox, isAnalyticsEnabled());

  UiHandle row = ui_hstack_create(8);
  ui_widget_add_child(row, s.statisticsTitle);
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(row, s.statisticsStateText);
  ui_widget_add_child(row, s.disableStatisticsBox);
  ui_widget_add_child(row, s.enableStatisticsBox);
  // The description is not a child of the row, so the caller has to place it separately.
  return {row, s.statisticsDescription};
}

void disableAnalytics() {
  setAnalyticsEnabled(false);
  showStoredState();
}

void enableAnalytics() {
  setAnalyticsEnabled(true);
  showStoredState();
}

}  // namespace korvane
