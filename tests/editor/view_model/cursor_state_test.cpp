/*
 * Checks what CursorState reports for drawing the caret as it blinks, loses focus, takes composed
 * text and changes style. The first test calls tick() by hand and needs no timer. The second
 * injects a timer service whose ticks run on demand, so no real time passes, and follows how the
 * timer is started, replaced and cancelled.
 */
#include "editor/view_model/cursor_state.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::editor {
namespace {

// Timers that fire only when the test says so.
class ManualTimers : public BlinkTimerService {
 public:
  TimerId start(std::int64_t intervalMs, std::function<void()> tick) override {
    lastInterval = intervalMs;
    // Ids start at 1, so 0 is never given out. The entry stays after firing, as a repeating timer
    // would, until it is cancelled.
    timers[++nextId] = std::move(tick);
    return nextId;
  }
  void cancel(TimerId id) override { timers.erase(id); }
  void fireAll() {
    // Iterates over a copy because a tick may start or cancel timers, and erasing the current
    // entry would break the loop.
    auto copy = timers;
    for (auto& [id, tick] : copy) tick();
  }

  std::map<TimerId, std::function<void()>> timers;
  TimerId nextId = 0;
  std::int64_t lastInterval = 0;
};

TEST(CursorStateTest, BlinkFocusAndCompositionGiveTheRenderState) {
  CursorState s;
  EXPECT_EQ(s.renderState(), (CursorRenderState{true, "line", true, std::nullopt}));
  s.tick();
  EXPECT_FALSE(s.renderState().visible);
  s.tick();
  EXPECT_TRUE(s.renderState().visible);

  s.setFocused(false);
  EXPECT_FALSE(s.renderState().visible);
  EXPECT_FALSE(s.renderState().focused);
  // A tick without focus must not bring the caret back.
  s.tick();
  EXPECT_FALSE(s.renderState().visible);
  s.setFocused(true);
  EXPECT_TRUE(s.renderState().visible);

  s.startComposition();
  EXPECT_TRUE(s.renderState().visible);
  // Outside a composition this tick would hide the caret; here it has to stay visible.
  s.tick();
  s.updateComposition("ni");
  EXPECT_EQ(s.renderState().compositionText, "ni");
  EXPECT_TRUE(s.renderState().visible);
  s.endComposition();
  EXPECT_EQ(s.renderState(), (CursorRenderState{true, "line", true, std::nullopt}));
  s.tick();
  EXPECT_FALSE(s.renderState().visible);
  s.tick();
  // After the composition the ticks go hidden, visible, hidden, so it is resetBlink that shows the
  // caret again.
  s.tick();
  s.resetBlink();
  EXPECT_TRUE(s.renderState().visible);

  s.setStyle("block");
  EXPECT_EQ(s.renderState().style, "block");
}

TEST(CursorStateTest, InjectedTimerBlinksTheCaretAndStopsOnBlurAndDestroy) {
  // Declared before the cursor state, so it outlives the object that is given its address.
  ManualTimers timers;
  int blinks = 0;
  CursorState s;
  s.setTimerService(&timers);
  s.setOnBlink([&] { ++blinks; });
  s.resetBlink();
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_EQ(timers.lastInterval, 500);
  timers.fireAll();
  EXPECT_FALSE(s.renderState().visible);
  EXPECT_EQ(blinks, 1);
  timers.fireAll();
  EXPECT_TRUE(s.renderState().visible);

  // Restarting replaces the timer rather than adding one.
  s.resetBlink();
  s.resetBlink();
  EXPECT_EQ(timers.timers.size(), 1u);

  s.setFocused(false);
  EXPECT_TRUE(timers.timers.empty());
  EXPECT_FALSE(s.timerRunning());
  s.setFocused(true);
  EXPECT_EQ(timers.timers.size(), 1u);
  s.destroy();
  EXPECT_TRUE(timers.timers.empty());
  // A second destroy must be harmless; nothing is asserted after it because not crashing is the
  // check.
  s.destroy();
}

}  // namespace
}  // namespace korvane::editor
