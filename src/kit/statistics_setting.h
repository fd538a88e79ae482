// The user's switch for anonymous usage statistics: the stored value under `analyticsEnabled`
// and the About screen's row that shows it and changes it.
#pragma once

#include "src/app_state.h"

namespace korvane {

// Off exactly when the stored text is "0" or "false" (byte for byte); anything else, a missing
// key included, means on.
bool isAnalyticsEnabled();
// Stores "1" or "0".
void setAnalyticsEnabled(bool enabled);

// The two widgets the About screen places.
struct StatisticsRow {
  UiHandle row = kNoHandle;
  UiHandle description = kNoHandle;
};
StatisticsRow buildStatisticsRow();

// Click handlers of "Disable" and "Enable".
void disableAnalytics();
void enableAnalytics();

}  // namespace korvane
