// The baselines of bench_startup: a bare Qt window of the program's size that ends once its
// first frame is painted, as the program does with KORVANE_EXIT_AFTER_FIRST_FRAME: the loop
// ends and the process leaves without tearing down (a QApplication's teardown alone costs more
// than its start: fontconfig is set up in it). With the argument "text" the window holds one
// label at each pixel size of the program's first screen, in the application's font: what drawing
// text at those sizes costs any Qt program.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  bool withText = argc > 1 && std::strcmp(argv[1], "text") == 0;
  QApplication app(argc, argv);
  FirstFrameExit exitAfterFrame;
  app.installEventFilter(&exitAfterFrame);
  QWidget window;
  window.setWindowTitle("bare");
  window.resize(1100, 750);
  if (withText) {
    auto* column = new QVBoxLayout(&window);
    for (int pixels : {38, 24, 16, 14, 12}) {
      auto* label = new QLabel(QStringLiteral("Your connections, saved on this computer"));
      QFont font = label->font();
      font.setPixelSize(pixels);
      label->setFont(font);
      column->addWidget(label);
    }
  }
  window.show();
  int code = QApplication::exec();
  std::fflush(nullptr);
  std::_Exit(code);
}
