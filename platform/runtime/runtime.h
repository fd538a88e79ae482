// The asynchronous run time: four worker threads, a completion queue drained on the UI thread,
// UI-thread timers and the blocking wait. All application logic runs on the UI thread; work
// handed to a worker comes back only through the completion queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "platform/runtime/exception_text.h"
#include "platform/runtime/promise.h"

namespace korvane::platform {

// A worker's answer: a value, or a failure text that rejects the promise.
struct Failure {
  std::string message;
};
template <class T>
using Outcome = std::variant<T, Failure>;

// Starts the workers (idempotent); the first job queued starts them.
void runtime_start();
// Stops the workers; queued work that has not started is dropped. Bounded: a worker still
// running after `graceMs` is detached so the process can end.
void runtime_stop(int graceMs = 2000);

// Runs `work` on a worker thread (thread-safe to queue).
void runtime_run_on_worker(std::function<void()> work);
// Queues `done` for the UI thread; callable from any thread.
void runtime_post_completion(std::function<void()> done);
// Runs every queued completion on the UI thread. Answers how many ran.
int runtime_drain_completions();

// Milliseconds since 1970.
int64_t runtime_now_ms();

// UI-thread timers. Ids are positive; cancelling an unknown id does nothing.
int runtime_set_timeout(int ms, std::function<void()> callback);
int runtime_set_interval(int ms, std::function<void()> callback);
void runtime_cancel_timer(int id);
// Runs the timers that are due; answers how many ran.
int runtime_run_due_timers();
// Whole milliseconds (rounded up) until the next timer is due, -1 when none is pending.
int64_t runtime_next_timer_delay_ms();

// Hooks for the toolkit's event loop: `wake` is called (from any thread) when a completion is
// queued or the timer set changed; `waitTurn` runs once per turn of the blocking wait and may
// let the toolkit paint (but must not deliver user input).
void runtime_set_wake_hook(std::function<void()> wake);
void runtime_set_wait_turn_hook(std::function<void()> waitTurn);
// Whether a wait-turn hook is set (a toolkit wants regular turns during a blocking wait).
bool runtime_has_wait_turn_hook();

// One turn of the blocking wait: due timers, completions, the wait-turn hook.
void runtime_wait_turn();
void runtime_sleep_1ms();
// Sleeps until a completion is queued, a timer falls due or `ms` pass, whichever comes first.
void runtime_idle_wait(int ms);

// Whether a blocking wait is running: the program is in the middle of something the user waits
// for, so housekeeping that can wait should.
bool runtime_in_blocking_wait();

namespace detail {
// Marks a blocking wait for its lifetime.
struct BlockingWaitScope {
  BlockingWaitScope();
  ~BlockingWaitScope();
  BlockingWaitScope(const BlockingWaitScope&) = delete;
  BlockingWaitScope& operator=(const BlockingWaitScope&) = delete;
};
}  // namespace detail

// Runs `work` on a worker and settles the promise on the UI thread with its outcome. An
// exception thrown by `work` rejects with its words (exceptionText).
template <class T>
Promise<T> runtime_async(std::function<Outcome<T>()> work) {
  Promise<T> promise;
  runtime_run_on_worker([promise, work = std::move(work)]() mutable {
    Outcome<T> outcome = Failure{"Unknown failure"};
    try {
      outcome = work();
    } catch (const std::exception& e) {
      outcome = Failure{exceptionText(e)};
    } catch (...) {
    }
    // The promise goes with the outcome, so the job holds no reference to it once posted: the
    // waiting thread may take a large value (a find's megabytes) while the job is still being
    // torn down, and must not have to copy it.
    runtime_post_completion([promise = std::move(promise), outcome = std::move(outcome)]() mutable {
      if (auto* v = std::get_if<T>(&outcome)) {
        promise.resolve(std::move(*v));
      } else {
        promise.reject(std::get<Failure>(outcome).message);
      }
    });
  });
  return promise;
}

// `work`, or a rejection with `reason` when runtime_now_ms() reaches `atMs` first. `work` goes on;
// what it settles with later is its own holders' to handle.
template <class T>
Promise<T> runtime_until(Promise<T> work, int64_t atMs, const std::string& reason) {
  Promise<T> bounded;
  const int64_t left = atMs - runtime_now_ms();
  const int timer = runtime_set_timeout(left > 0 ? static_cast<int>(left) : 0,
                                        [bounded, reason]() mutable { bounded.reject(reason); });
  work.then(
      [bounded, timer](const T& value) mutable {
        runtime_cancel_timer(timer);
        bounded.resolve(value);
      },
      [bounded, timer](const std::string& why) mutable {
        runtime_cancel_timer(timer);
        bounded.reject(why);
      });
  return bounded;
}

// The blocking wait: until the promise settles, run due timers, drain completions, let the
// toolkit paint, sleep until a completion comes (a toolkit gets a turn at least every few ms).
template <class T>
void waitUntilSettled(const Promise<T>& promise) {
  // Often enough for painting and for replies the toolkit's own loop delivers; polling every
  // millisecond cost a find of a few seconds tens of milliseconds of CPU. Without a toolkit
  // there is nothing to do between completions: each wake-up costs tens of microseconds of CPU
  // here, so the wait sleeps until a completion or a timer (bounded, as a safety net).
  constexpr int kTurnMs = 8, kNoToolkitMs = 1000;
  const int turnMs = runtime_has_wait_turn_hook() ? kTurnMs : kNoToolkitMs;
  detail::BlockingWaitScope waiting;
  while (!promise.settled()) {
    runtime_wait_turn();
    if (promise.settled()) break;
    runtime_idle_wait(turnMs);
  }
  if (promise.isRejected()) throw PromiseRejected(promise.reason());
}

// Waits as above; answers the value or throws PromiseRejected.
template <class T>
T waitFor(const Promise<T>& promise) {
  waitUntilSettled(promise);
  return promise.value();
}

// The same for a promise no one else holds: its value (a find's megabytes) is moved, not copied.
template <class T>
T waitFor(Promise<T>&& promise) {
  waitUntilSettled(promise);
  return promise.takeValue();
}

}  // namespace korvane::platform
