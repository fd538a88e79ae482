// The baseline of bench_startup: a bare Qt window of the program's size that ends once its
// first frame is painted, as the program does with KORVANE_EXIT_AFTER_FIRST_FRAME.
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class FirstFrameExit : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      QCoreApplication::instance()->removeEventFilter(this);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FirstFrameExit exitAfterFrame;
  app.installEventFilter(&exitAfterFrame);
  QWidget window;
  window.setWindowTitle("bare");
  window.resize(1100, 750);
  window.show();
  return QApplication::exec();
}
