#include "platform/runtime/qt_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/runtime/runtime.h"

namespace korvane::platform {
namespace {

class Pump : public QObject {
 public:
  Pump() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { turn(); });
  }

  // Runs due timers and completions, then arms the timer for the next due one.
  void turn() {
    runtime_run_due_timers();
    runtime_drain_completions();
    reschedule();
  }

  void reschedule() {
    int64_t delay = runtime_next_timer_delay_ms();
    if (delay < 0) {
      timer_.stop();
    } else {
      timer_.start(static_cast<int>(std::min<int64_t>(delay, 1 << 30)));
    }
  }

 private:
  QTimer timer_;
};

Pump* pump = nullptr;

}  // namespace

void runtime_attach_qt() {
  if (pump) return;
  // The workers start with the first job (runtime_run_on_worker): the first frame needs none.
  pump = new Pump();
  pump->moveToThread(QCoreApplication::instance()->thread());
  QPointer<Pump> target(pump);
  runtime_set_wake_hook([target] {
    // Called from any thread: hop onto the UI thread.
    QMetaObject::invokeMethod(
        target.data(),
        [target] {
          if (target) target->turn();
        },
        Qt::QueuedConnection);
  });
  runtime_set_wait_turn_hook(
      [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

}  // namespace korvane::platform
