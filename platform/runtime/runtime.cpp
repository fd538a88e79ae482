/*
 * Moves work between a small pool of threads and the UI thread, and keeps the UI thread's timers.
 * A job queued for the pool runs outside any lock and hands its result back by posting a
 * completion, which wakes both a sleeping wait and the event loop hook. The UI thread then drains
 * completions and fires due timers, either from that loop or from turns of a blocking wait. State
 * sits in one shared struct, apart from the count of blocking waits.
 */
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWorkerCount = 4;

struct Workers {
  std::mutex mutex;
  // Shared by workers waiting for a job and by runtime_stop waiting for running jobs to end.
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> threads;
  int running = 0;  // jobs under way
  bool stopping = false;
};

struct Timer {
  Clock::time_point due;
  int intervalMs = -1;  // -1: one-shot
  std::function<void()> callback;
};

struct Runtime {
  Workers workers;
  std::mutex completionMutex;
  std::condition_variable completionQueued;
  std::deque<std::function<void()>> completions;
  // No mutex guards the timers or the next id, so the functions that use them must stay on the UI
  // thread.
  std::map<int, Timer> timers;
  int nextTimerId = 1;
  std::mutex hookMutex;
  std::function<void()> wake;
  std::function<void()> waitTurn;
};

Runtime& rt() {
  // Leaked on purpose: detached workers may still touch it while the process exits.
  static Runtime* r = new Runtime();
  return *r;
}

// Copies the hook and calls it unlocked, so a hook may itself reach code that takes hookMutex
// without deadlocking.
void wake() {
  std::function<void()> hook;
  {
    std::lock_guard lock(rt().hookMutex);
    hook = rt().wake;
  }
  if (hook) hook();
}

void workerLoop() {
  auto& w = rt().workers;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(w.mutex);
      w.cv.wait(lock, [&] { return w.stopping || !w.queue.empty(); });
      if (w.stopping) return;
      job = std::move(w.queue.front());
      w.queue.pop_front();
      // Counted under the same lock as the pop, so runtime_stop cannot find a job that is neither
      // queued nor running.
      ++w.running;
    }
    try {
      job();
    } catch (...) {
      // A job reports through its own completion; nothing may escape a worker.
    }
    {
      std::lock_guard lock(w.mutex);
      --w.running;
    }
    w.cv.notify_all();
  }
}

// Callbacks run on the UI thread; an exception ends that callback only.
void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
  }
}

}  // namespace

void runtime_start() {
  auto& w = rt().workers;
  std::lock_guard lock(w.mutex);
  if (!w.threads.empty()) return;
  w.stopping = false;
  // New workers block on the mutex held here until the whole pool is recorded.
  for (int i = 0; i < kWorkerCount; ++i) w.threads.emplace_back(workerLoop);
}

void runtime_stop(int graceMs) {
  auto& w = rt().workers;
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(w.mutex);
    if (w.threads.empty()) return;
    w.queue.clear();
    w.cv.wait_for(lock, std::chrono::milliseconds(graceMs), [&] { return w.running == 0; });
    w.stopping = true;
    // Taken out so that joining happens without the mutex, which exiting workers need in order to
    // see the stop flag.
    threads = std::move(w.threads);
    w.threads.clear();
  }
  w.cv.notify_all();
  bool idle;
  {
    std::lock_guard lock(w.mutex);
    // Read again because a job may have ended since the grace period ran out. One job still
    // running means the whole pool is detached.
    idle = w.running == 0;
  }
  for (auto& t : threads) {
    // A job stuck in a slow request must not hold the process open.
    if (idle) {
      t.join();
    } else {
      t.detach();
    }
  }
}

void runtime_run_on_worker(std::function<void()> work) {
  runtime_start();
  auto& w = rt().workers;
  {
    std::lock_guard lock(w.mutex);
    w.queue.push_back(std::move(work));
  }
  w.cv.notify_one();
}

void runtime_post_completion(std::function<void()> done) {
  {
    std::lock_guard lock(rt().completionMutex);
    rt().completions.push_back(std::move(done));
  }
  rt().completionQueued.notify_all();
  wake();
}

int runtime_drain_completions() {
  int count = 0;
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(rt().completionMutex);
      if (rt().completions.empty()) break;
      next = std::move(rt().completions.front());
      rt().completions.pop_front();
    }
    // Runs unlocked, so a completion may post another; that one runs in this same drain and is
    // counted too.
    runGuarded(next);
    ++count;
  }
  return count;
}

// Wall-clock time, while timers use the steady clock: setting the system clock shifts this value
// but not pending timers.
int64_t runtime_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int runtime_set_timeout(int ms, std::function<void()> callback) {
  int id = rt().nextTimerId++;
  rt().timers[id] =
      Timer{Clock::now() + std::chrono::milliseconds(std::max(ms, 0)), -1, std::move(callback)};
  wake();
  return id;
}

int runtime_set_interval(int ms, std::function<void()> callback) {
  int id = rt().nextTimerId++;
  // A negative interval would mark the entry as one-shot, so the floor is 1.
  ms = std::max(ms, 1);
  rt().timers[id] = Timer{Clock::now() + std::chrono::milliseconds(ms), ms, std::move(callback)};
  wake();
  return id;
}

void runtime_cancel_timer(int id) {
  rt().timers.erase(id);
}

int runtime_run_due_timers() {
  auto now = Clock::now();
  // Ids are collected first because callbacks may add or cancel timers, which would upset a walk
  // over the map. Sorting runs the earliest first, and equal times by lower id.
  std::vector<std::pair<Clock::time_point, int>> due;
  for (auto& [id, t] : rt().timers) {
    if (t.due <= now) due.emplace_back(t.due, id);
  }
  std::sort(due.begin(), due.end());
  int count = 0;
  for (auto& [when, id] : due) {
    auto it = rt().timers.find(id);
    if (it == rt().timers.end()) continue;  // cancelled by an earlier callback
    // Copied because the entry may be erased, here or by the callback itself, before the call
    // ends.
    auto callback = it->second.callback;
    if (it->second.intervalMs < 0) {
      rt().timers.erase(it);
    } else {
      // Next run relative to now, so a slow callback does not cause a burst of catch-up runs.
      it->second.due = now + std::chrono::milliseconds(it->second.intervalMs);
    }
    runGuarded(callback);
    ++count;
  }
  return count;
}

int64_t runtime_next_timer_delay_ms() {
  if (rt().timers.empty()) return -1;
  auto next = Clock::time_point::max();
  for (auto& [id, t] : rt().timers) next = std::min(next, t.due);
  // Rounded up: a timer a fraction of a millisecond away is not due yet, and a delay of 0 would
  // make the event loop spin until it is.
  auto delay = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  // An overdue timer gives 0, never a negative that could pass for the -1 of no timers.
  return std::max<int64_t>(delay, 0);
}

void runtime_set_wake_hook(std::function<void()> hook) {
  std::lock_guard lock(rt().hookMutex);
  rt().wake = std::move(hook);
}

void runtime_set_wait_turn_hook(std::function<void()> hook) {
  std::lock_guard lock(rt().hookMutex);
  rt().waitTurn = std::move(hook);
}

bool runtime_has_wait_turn_hook() {
  std::lock_guard lock(rt().hookMutex);
  return static_cast<bool>(rt().waitTurn);
}

void runtime_wait_turn() {
  runtime_run_due_timers();
  runtime_drain_completions();
  std::function<void()> hook;
  {
    std::lock_guard lock(rt().hookMutex);
    hook = rt().waitTurn;
  }
  if (hook) runGuarded(hook);
}

void runtime_idle_wait(int ms) {
  int64_t timer = runtime_next_timer_delay_ms();
  // With ms 1000 and a timer due in 8, the sleep is at most 8; with no timer it is 1000.
  int64_t bound = timer < 0 ? ms : std::min<int64_t>(ms, timer);
  if (bound <= 0) return;
  std::unique_lock lock(rt().completionMutex);
  rt().completionQueued.wait_for(lock, std::chrono::milliseconds(bound),
                                 [] { return !rt().completions.empty(); });
}

namespace {
// A count rather than a flag, since a callback run during one wait may start another: going from 2
// to 1 still reports a wait.
std::atomic<int> blockingWaits{0};
}  // namespace

detail::BlockingWaitScope::BlockingWaitScope() {
  ++blockingWaits;
}

detail::BlockingWaitScope::~BlockingWaitScope() {
  --blockingWaits;
}

bool runtime_in_blocking_wait() {
  return blockingWaits > 0;
}

void runtime_sleep_1ms() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace korvane::platform
