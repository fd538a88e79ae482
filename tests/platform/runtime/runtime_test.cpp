#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace korvane::platform {
namespace {

TEST(RuntimeTest, WorkerResultSettlesOnUiThreadThroughCompletionQueue) {
  std::atomic<bool> ranOffUi{false};
  auto uiThread = std::this_thread::get_id();
  auto p = runtime_async<int>([&]() -> Outcome<int> {
    ranOffUi = std::this_thread::get_id() != uiThread;
    return 42;
  });
  std::thread::id settledOn;
  p.then([&](const int&) { settledOn = std::this_thread::get_id(); });
  EXPECT_EQ(waitFor(p), 42);
  EXPECT_TRUE(ranOffUi);
  EXPECT_TRUE(settledOn == uiThread);
}

TEST(RuntimeTest, RejectionAndThrowingWorkBecomeReasons) {
  auto failed = runtime_async<int>([]() -> Outcome<int> { return Failure{"boom"}; });
  try {
    waitFor(failed);
    FAIL() << "expected a rejection";
  } catch (const PromiseRejected& e) {
    EXPECT_EQ(e.reason(), "boom");
  }
  auto thrown = runtime_async<int>([]() -> Outcome<int> { throw std::runtime_error("bad"); });
  EXPECT_THROW(waitFor(thrown), PromiseRejected);
  EXPECT_EQ(thrown.reason(), "bad");
}

// A worker's exception rejects in words: the JSON reader's and the standard library's own texts
// ("[json.exception.type_error.316] ...", "basic_string::substr: __pos ...") never reach a user.
TEST(RuntimeTest, ExceptionsOfLibrariesRejectInWords) {
  using nlohmann::json;
  const std::pair<std::function<void()>, std::string> rows[] = {
      {[] { json j = json::parse("{\"a\":}"); }, "invalid JSON: "},
      {[] { (void)json(std::string("\xFF")).dump(); }, "the text holds bytes that are not UTF-8"},
      {[] { json j = json::parse("1e400"); }, "a number is beyond the range its type can hold"},
      {[] { (void)json::parse("1").at("a"); }, "the data has an unexpected form"},
      {[] { (void)std::string("abc").substr(5); }, "an unexpected internal error"},
      {[] { throw std::bad_alloc(); }, "not enough memory"},
      {[] { throw std::runtime_error("Cannot open the store"); }, "Cannot open the store"},
  };
  for (const auto& [work, words] : rows) {
    auto p = runtime_async<int>([&work = work]() -> Outcome<int> {
      work();
      return 0;
    });
    EXPECT_THROW(waitFor(p), PromiseRejected);
    EXPECT_EQ(p.reason().rfind(words, 0), 0u) << p.reason();
    EXPECT_EQ(p.reason().find("json.exception"), std::string::npos) << p.reason();
  }
}

// A value that counts its copies.
struct Counted {
  std::shared_ptr<std::atomic<int>> copies;
  explicit Counted(std::shared_ptr<std::atomic<int>> c) : copies(std::move(c)) {}
  Counted(const Counted& o) : copies(o.copies) { ++*copies; }
  Counted(Counted&&) = default;
  Counted& operator=(const Counted& o) {
    copies = o.copies;
    ++*copies;
    return *this;
  }
  Counted& operator=(Counted&&) = default;
};

TEST(RuntimeTest, AwaitedValueIsMovedEvenWhileTheWorkerJobIsStillWindingDown) {
  auto copies = std::make_shared<std::atomic<int>>(0);
  // The job outlives its completion by a while: what it holds is released slowly.
  std::shared_ptr<int> slowToRelease(new int(0), [](int* p) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    delete p;
  });
  Counted value = waitFor(runtime_async<Counted>(
      [copies, slowToRelease]() -> Outcome<Counted> { return Counted(copies); }));
  slowToRelease.reset();
  EXPECT_EQ(value.copies->load(), 0);
}

TEST(RuntimeTest, BlockingWaitKeepsFiringDueTimers) {
  int ticks = 0;
  int id = runtime_set_interval(5, [&] { ++ticks; });
  auto slow = runtime_async<std::string>([]() -> Outcome<std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    return std::string("done");
  });
  EXPECT_EQ(waitFor(slow), "done");
  runtime_cancel_timer(id);
  EXPECT_GE(ticks, 3);
}

TEST(RuntimeTest, CancelledRepeatingTimerStops) {
  int ticks = 0;
  int id = 0;
  id = runtime_set_interval(2, [&] {
    if (++ticks == 3) runtime_cancel_timer(id);
  });
  Promise<Unit> later;
  runtime_set_timeout(60, [&] { later.resolve({}); });
  waitFor(later);
  EXPECT_EQ(ticks, 3);
}

// The event loop sleeps for the delay it is given: a delay of 0 must mean a timer is due, or the
// loop spins through the last fraction of a millisecond before every tick.
TEST(RuntimeTest, ZeroDelayOnlyWhenATimerIsDue) {
  bool fired = false;
  runtime_set_timeout(5, [&] { fired = true; });
  int spins = 0;
  QElapsedTimer clock;
  clock.start();
  while (!fired && clock.elapsed() < 1000) {
    const int64_t delay = runtime_next_timer_delay_ms();
    ASSERT_GE(delay, 0);
    if (delay == 0 && runtime_run_due_timers() == 0) ++spins;
  }
  EXPECT_TRUE(fired);
  EXPECT_EQ(spins, 0);
}

TEST(RuntimeTest, ThrowingCallbackEndsOnlyItself) {
  int after = 0;
  runtime_set_timeout(0, [] { throw std::runtime_error("handler failed"); });
  runtime_set_timeout(0, [&] { ++after; });
  Promise<Unit> done;
  runtime_set_timeout(5, [&] { done.resolve({}); });
  waitFor(done);
  EXPECT_EQ(after, 1);
}

TEST(RuntimeTest, QtEventLoopDrainsCompletionsAndFiresTimersOnTime) {
  QEventLoop loop;
  bool delivered = false;
  runtime_async<int>([]() -> Outcome<int> { return 1; }).then([&](const int&) {
    delivered = true;
  });
  QElapsedTimer clock;
  clock.start();
  qint64 firedAt = -1;
  runtime_set_timeout(30, [&] {
    firedAt = clock.elapsed();
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(delivered);
  // Not the 50 ms message-loop granularity: the pump arms a precise timer.
  EXPECT_GE(firedAt, 29);
  EXPECT_LT(firedAt, 1000);  // generous: the machine may be busy
}

}  // namespace
}  // namespace korvane::platform
