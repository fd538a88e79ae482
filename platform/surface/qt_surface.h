// The Qt side of the native editor surface: the child widget that reports input to an input
// sink, the QPainter-backed painter and the pop-up menu hook for tests.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/surface/surface_api.h"

namespace korvane::platform::surface {

// Shows a context menu at a global position and answers the chosen action (null: dismissed).
using ContextMenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
// Replaces how context menus run (tests answer without an event loop); empty restores exec().
void set_context_menu_runner(ContextMenuRunner runner);

// A painter drawing with `painter` (already begun) in the fonts of `qt_surface_platform`.
std::unique_ptr<Painter> make_qt_painter(QPainter& painter);

// The surface's child widget. Input goes to the sink until `detachSink`.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(QWidget* parent, InputSink* sink);
  void detachSink() { sink_ = nullptr; }
  InputSink* sink() const { return sink_; }

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool followsDoubleClick(QPointF pos) const;

  InputSink* sink_;
  // Where and since when the last double click's second press was, to tell a triple click.
  QPointF doubleClickAt_;
  QElapsedTimer sinceDoubleClick_;
  // Where the press of a double or triple click was, until the pointer leaves it for a drag.
  std::optional<QPointF> multiClickAt_;
};

}  // namespace korvane::platform::surface
