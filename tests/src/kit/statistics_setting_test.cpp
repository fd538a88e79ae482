// The usage-statistics switch: the reading rule, the row built from the stored value, the two
// buttons, what the next usage event does, and a row that shows what the store really holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/data/connection_store.h"
#include "src/data/telemetry.h"
#include "src/kit/statistics_setting.h"
#include "tests/src/app_test_support.h"

namespace korvane {
namespace {

using namespace platform;

class StatisticsSettingTest : public testing::AppTest {
 protected:
  void SetUp() override { init_src_data_connection_store(); }

  // Which of the two boxes shows, and the state text.
  void expectRow(bool enabled) {
    const auto& s = app();
    EXPECT_EQ(ui_inspect_text(s.statisticsStateText), enabled ? "Enabled" : "Disabled");
    EXPECT_EQ(ui_inspect_hidden(s.disableStatisticsBox), !enabled);
    EXPECT_EQ(ui_inspect_hidden(s.enableStatisticsBox), enabled);
    EXPECT_FALSE(ui_inspect_hidden(s.disableStatisticsButton));
    EXPECT_FALSE(ui_inspect_hidden(s.enableStatisticsButton));
    EXPECT_EQ(ui_inspect_text_color(s.statisticsStateText), (UiColor{1, 0.624, 0.11, 1}));
  }

  // Sends one usage event through a telemetry that reads the real store; answers whether a
  // request was made.
  bool nextEventIsSent() {
    int requests = 0;
    Telemetry t(
        {.endpoint = "https://statistics.invalid/api/v1/event",
         .platformId = 4,
         .getAppState = [](const std::string& key) { return getAppState(key); },
         .fetch =
             [&](const std::string&, const std::string&, const std::string&, const std::string&) {
               ++requests;
               return Promise<HttpResponse>();
             }});
    t.trackQuery();
    return requests == 1;
  }
};

TEST_F(StatisticsSettingTest, ReadingRule) {
  struct Case {
    const char* stored;
    bool enabled;
  };
  const Case cases[] = {{"0", false},    {"false", false}, {"1", true},   {"", true},
                        {"False", true}, {"FALSE", true},  {"no", true},  {"off", true},
                        {" 0", true},    {"0 ", true},     {"true", true}};
  for (const Case& c : cases) {
    setAppState("analyticsEnabled", c.stored);
    EXPECT_EQ(isAnalyticsEnabled(), c.enabled) << '"' << c.stored << '"';
  }
}

TEST_F(StatisticsSettingTest, RowStartsFromTheStoredValue) {
  start(false);
  expectRow(true);  // nothing stored: on
  EXPECT_EQ(ui_inspect_text(app().statisticsTitle), "Anonymous usage statistics");
  EXPECT_EQ(ui_inspect_text(app().statisticsDescription),
            "Helps improve Korvane. No personal data is collected.");
  EXPECT_EQ(ui_inspect_text_color(app().statisticsDescription), (UiColor{0.553, 0.6, 0.682, 0.7}));
  EXPECT_EQ(ui_inspect_font(app().statisticsTitle).size, 14);
  EXPECT_EQ(ui_inspect_font(app().statisticsDescription).size, 12);
  EXPECT_EQ(ui_inspect_font(app().statisticsStateText).size, 13);
  EXPECT_EQ(ui_inspect_text_color(app().disableStatisticsButton), (UiColor{0.91, 0.341, 0.165, 1}));
  EXPECT_EQ(ui_inspect_text_color(app().enableStatisticsButton), (UiColor{0.18, 0.769, 0.714, 1}));
  for (const char* off : {"0", "false"}) {
    setAppState("analyticsEnabled", off);
    start(true);
    expectRow(false);
  }
}

TEST_F(StatisticsSettingTest, ButtonsStoreTheChoiceAndTheNextEventObeysIt) {
  start(true);
  EXPECT_TRUE(nextEventIsSent());
  ui_inspect_click(app().disableStatisticsButton);
  EXPECT_EQ(getAppState("analyticsEnabled"), "0");
  expectRow(false);
  EXPECT_FALSE(nextEventIsSent());

  ui_inspect_click(app().enableStatisticsButton);
  EXPECT_EQ(getAppState("analyticsEnabled"), "1");
  expectRow(true);
  EXPECT_TRUE(nextEventIsSent());

  // A restart after "Disable" starts in the off state.
  ui_inspect_click(app().disableStatisticsButton);
  start(false);
  expectRow(false);
}

TEST_F(StatisticsSettingTest, ARowNeverShowsAChangeTheStoreDidNotTake) {
  start(false);
  expectRow(true);
  // The store file becomes unusable: writes are dropped and reads answer "".
  std::filesystem::remove(dir_.path() + "/korvane.db");
  std::filesystem::create_directory(dir_.path() + "/korvane.db");
  ui_inspect_click(app().disableStatisticsButton);
  expectRow(true);
  EXPECT_TRUE(nextEventIsSent()) << "events still go out, as the row says";
}

}  // namespace
}  // namespace korvane
