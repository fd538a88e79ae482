// The toolkit operations over Qt Widgets. Stacks are plain widgets with a box layout; every
// widget starts without a parent and moves into its parent's layout when placed.
#include "platform/ui/ui.h"

#include <QApplication>
#include <QBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/prefs/prefs.h"
#include "platform/runtime/module_state.h"
#include "platform/ui/field_rows.h"
#include "platform/ui/font_families.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/long_text.h"
#include "platform/ui/painted_widgets.h"
#include "platform/ui/stack_layout.h"
#include "platform/ui/virtual_list.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform {

using detail::ButtonWidget;
using detail::ImageWidget;
using detail::registerWidget;
using detail::ScrollWidget;
using detail::SpacerWidget;
using detail::StackLayout;
using detail::SurfaceWidget;
using detail::TextWidget;
using detail::WidgetEntry;

namespace {

// The entry of a widget these calls may change. A part a widget paints itself (a field row, its
// key, spacer or value, handed out by inspection) is none: its entry names the widget that paints
// every row, and styling, filling or emptying that widget would reach all of them.
WidgetEntry* entryFor(UiHandle handle) {
  WidgetEntry* e = detail::entryFor(handle);
  return e && e->part < 0 ? e : nullptr;
}

struct MainWindowState {
  UiHandle app = kNoHandle;
  QIcon icon;
  bool firstFramePainted = false;
  std::vector<std::function<void()>> afterFirstFrame;
};

MainWindowState& mainWindow() {
  return moduleState<MainWindowState>();
}

QBoxLayout* boxLayout(QWidget* w) {
  return w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr;
}

bool isVertical(QBoxLayout* layout) {
  return layout->direction() == QBoxLayout::TopToBottom ||
         layout->direction() == QBoxLayout::BottomToTop;
}

UiHandle createStack(UiKind kind, double spacing) {
  auto* w = new SurfaceWidget();
  auto* layout = new StackLayout(
      kind == UiKind::VStack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, nullptr);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(static_cast<int>(std::lround(spacing)));
  // Marked out of date while it has no widget, so installing it posts no layout request: each
  // post scans every pending event, and a thousand new stacks made that quadratic. The layout
  // runs when the stack is shown or resized.
  layout->invalidate();
  w->setLayout(layout);
  return registerWidget(kind, w);
}

// Shows the main window so that its outer size (frame included, where the platform has one)
// is the size asked for.
void showWindow(WidgetEntry& e) {
  QWidget* w = e.widget;
  // Activated with no focused control, Qt would focus the first one, which a key then presses
  // though the user never chose it: the window holds the keyboard until the user picks one.
  if (!w->focusWidget()) w->setFocus(Qt::OtherFocusReason);
  // No event processing here: nothing the program scheduled may run before the loop starts.
  w->show();
  if (QWindow* handle = w->windowHandle()) {
    QMargins m = handle->frameMargins();
    QSize inner(e.requestedWidth - m.left() - m.right(), e.requestedHeight - m.top() - m.bottom());
    if (inner != w->size() && inner.isValid()) w->resize(inner);
  }
  if (QLayout* layout = w->layout()) layout->activate();
}

struct Placement {
  QSizePolicy policy;
  int stretch = 0;
  Qt::Alignment alignment;
};

// Size policy, stretch and alignment of a child along its stack, from its kind and hugging
// priority, and whether its row keeps children at the top.
Placement placementOf(const WidgetEntry& child, bool vertical, bool topAligned) {
  Placement out{child.widget->sizePolicy(), 0, {}};
  if (child.kind == UiKind::Spacer) {
    out.policy = vertical ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding)
                          : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    out.stretch = 1;
  }
  if (child.hugging >= 0) {
    bool takesSpace = child.hugging <= 250;
    QSizePolicy::Policy along = takesSpace ? QSizePolicy::Expanding : QSizePolicy::Maximum;
    if (vertical) {
      out.policy.setVerticalPolicy(along);
    } else {
      out.policy.setHorizontalPolicy(along);
    }
    out.stretch = takesSpace ? 1 : 0;
  }
  // In a column, buttons and images keep their natural width at the leading edge.
  if (vertical && (child.kind == UiKind::Button || child.kind == UiKind::Image)) {
    out.alignment = Qt::AlignLeft;
  }
  if (!vertical && topAligned) out.alignment = Qt::AlignTop;
  return out;
}

// Re-applies the placement of a child already in `layout` (its hugging changed).
void applyPlacement(WidgetEntry& child, QBoxLayout* layout) {
  QWidget* w = child.widget;
  if (!w || !layout) return;
  int index = layout->indexOf(w);
  if (index < 0) return;
  const WidgetEntry* parent = entryFor(detail::handleOf(w->parentWidget()));
  Placement placement = placementOf(child, isVertical(layout), parent && parent->topAligned);
  w->setSizePolicy(placement.policy);
  layout->setStretch(index, placement.stretch);
  if (placement.alignment) layout->setAlignment(w, placement.alignment);
}

// Gives a child just placed under `parent` its font and shows or hides it. A child of a parent
// not on screen needs nothing to show: Qt shows it along with the parent, and lays the whole tree
// out once then.
void showPlacedWidget(QWidget* w, bool hidden, QWidget* parent) {
  if (hidden) {
    w->setVisible(false);
  } else if (parent->isVisible()) {
    // Outside the parent until laid out: shown at the parent's top, each of a thousand new
    // children would be marked for repainting, and each such repaint weighs every sibling.
    w->move(-w->width() - 1, -w->height() - 1);
    // Showing a child lays its parent out at once; in a long stack that made every addition cost
    // the whole stack. The parent is laid out once, before anything is painted or inspected.
    QLayout* layout = parent->layout();
    bool enabled = layout && layout->isEnabled();
    if (enabled) layout->setEnabled(false);
    w->setVisible(true);
    if (enabled) {
      layout->setEnabled(true);
      detail::deferLayout(parent);
    }
  } else if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
    w->setVisible(true);
  }
}

void showPlaced(WidgetEntry& child, QWidget* parent) {
  detail::flushPendingFont(child);
  showPlacedWidget(child.widget, child.hidden, parent);
}

QString buttonLabel(const std::string& label) {
  // A lone "&" would turn into a keyboard mnemonic.
  return QString::fromStdString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

// ---- main window ----

UiHandle ui_app_create(const std::string& title, int width, int height) {
  // Before anything is painted (Qt reads it once). Each widget to repaint otherwise first
  // subtracts every opaque sibling above it, and a list of thousands of entries repaints many of
  // them: painting a list of 10,000 results took seconds. Our siblings never overlap.
  if (!qEnvironmentVariableIsSet("QT_NO_SUBTRACTOPAQUESIBLINGS")) {
    qputenv("QT_NO_SUBTRACTOPAQUESIBLINGS", "1");
  }
  auto* window = new SurfaceWidget();
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  window->setWindowTitle(QString::fromStdString(title));
  window->resize(width, height);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  UiHandle handle = registerWidget(UiKind::App, window);
  window->setParent(nullptr);  // the one real window
  if (!mainWindow().icon.isNull()) window->setWindowIcon(mainWindow().icon);
  mainWindow().app = handle;
  entryFor(handle)->requestedWidth = width;
  entryFor(handle)->requestedHeight = height;
  return handle;
}

void ui_app_set_body(UiHandle app, UiHandle body) {
  WidgetEntry* a = entryFor(app);
  WidgetEntry* b = entryFor(body);
  if (!a || !b || a->kind != UiKind::App) return;
  if (WidgetEntry* old = entryFor(a->body)) {
    a->widget->layout()->removeWidget(old->widget);
    old->widget->setParent(detail::holder());
  }
  a->widget->layout()->addWidget(b->widget);
  showPlaced(*b, a->widget);
  a->body = body;
}

namespace {

// Runs `job` once the main window's first frame is painted, or now when it has been.
void afterFirstFrame(std::function<void()> job) {
  if (mainWindow().firstFramePainted) {
    job();
  } else {
    mainWindow().afterFirstFrame.push_back(std::move(job));
  }
}

// Marks the first frame painted and runs what waited for it. The whole frame is painted in one
// pass, so a call queued from its first paint runs after it. For start-up measurements
// (KORVANE_EXIT_AFTER_FIRST_FRAME) the loop ends there instead.
class FirstFrameWatch : public QObject {
 public:
  explicit FirstFrameWatch(bool exitAfterIt) : exitAfterIt_(exitAfterIt) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      QCoreApplication::instance()->removeEventFilter(this);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [this] { firstFramePainted(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void firstFramePainted() {
    deleteLater();
    auto& w = mainWindow();
    w.firstFramePainted = true;
    detail::keepInstalledFamilies();
    if (exitAfterIt_) {
      QCoreApplication::exit(0);
      return;
    }
    for (auto jobs = std::exchange(w.afterFirstFrame, {}); auto& job : jobs) job();
  }

  bool exitAfterIt_;
};

}  // namespace

void ui_use_installed_font_families() {
  detail::useInstalledApplicationFamily();
}

void ui_app_set_icon(const std::string& imagePath) {
  // The window manager draws the icon, not the first frame: a 512-pixel image is read and handed
  // over once the frame is up.
  afterFirstFrame([path = QString::fromStdString(imagePath)] {
    QIcon icon(detail::loadPixmap(path));
    mainWindow().icon = icon;
    QApplication::setWindowIcon(icon);
    if (WidgetEntry* a = entryFor(mainWindow().app)) a->widget->setWindowIcon(icon);
  });
}

namespace {

// For timing the program from outside (keys sent by a driver): one stderr line per key the focused
// widget receives and per widget painted, stamped with the monotonic clock in milliseconds.
class TimingTrace : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && w == QApplication::focusWidget()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The event's own time (the window system's clock) tells when the key was sent.
      std::fprintf(stderr, "korvane-trace %.3f key %llu %d %s\n", nowMs(),
                   static_cast<unsigned long long>(key->timestamp()), key->key(),
                   key->text().toUtf8().constData());
    } else if (event->type() == QEvent::Paint) {
      std::fprintf(stderr, "korvane-trace %.3f paint %s %dx%d%s\n", nowMs(),
                   w->metaObject()->className(), w->width(), w->height(),
                   w->hasFocus() ? " focus" : "");
    }
    return false;
  }

 private:
  static double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
};

}  // namespace

int ui_app_run(UiHandle app) {
  WidgetEntry* a = entryFor(app);
  if (!a) return 1;
  QCoreApplication::instance()->installEventFilter(
      new FirstFrameWatch(!qEnvironmentVariableIsEmpty("KORVANE_EXIT_AFTER_FIRST_FRAME")));
  if (!qEnvironmentVariableIsEmpty("KORVANE_TIMING_TRACE")) {
    QCoreApplication::instance()->installEventFilter(new TimingTrace());
  }
  showWindow(*a);
  return QApplication::exec();
}

namespace {

// Asks the application before its window closes. Qt sends every close through the window's close
// event: the window manager's button and keys, QWidget::close, quitting.
class CloseGuard : public QObject {
 public:
  CloseGuard(std::function<bool()> mayClose, QObject* window)
      : QObject(window), mayClose_(std::move(mayClose)) {
    setObjectName(kName);
  }

  // No meta-object of its own: found by name.
  static CloseGuard* of(QWidget* window) {
    return dynamic_cast<CloseGuard*>(
        window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }

  bool unguarded = false;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::Close || unguarded) return false;
    // A guard that fails does not hold the window open.
    bool close = true;
    detail::runGuarded([&] { close = mayClose_(); });
    if (close) return false;
    event->ignore();
    return true;
  }

 private:
  static constexpr const char* kName = "korvaneCloseGuard";
  std::function<bool()> mayClose_;
};

}  // namespace

void ui_app_set_close_guard(UiHandle app, std::function<bool()> mayClose) {
  WidgetEntry* a = entryFor(app);
  if (!a || a->kind != UiKind::App) return;
  delete CloseGuard::of(a->widget);
  if (!mayClose) return;
  a->widget->installEventFilter(new CloseGuard(std::move(mayClose), a->widget));
}

void ui_app_close(UiHandle app) {
  WidgetEntry* a = entryFor(app);
  if (!a || a->kind != UiKind::App) return;
  if (QWindow* handle = a->widget->windowHandle()) {
    handle->close();
  } else {
    a->widget->close();
  }
}

void detail::closeWindowUnguarded(UiHandle app) {
  WidgetEntry* a = entryFor(app);
  if (!a) return;
  CloseGuard* guard = CloseGuard::of(a->widget);
  if (guard) guard->unguarded = true;
  a->widget->close();
  if (guard) guard->unguarded = false;
}

// ---- stacks and containers ----

UiHandle ui_vstack_create(double spacing) {
  return createStack(UiKind::VStack, spacing);
}
UiHandle ui_hstack_create(double spacing) {
  return createStack(UiKind::HStack, spacing);
}

void ui_hstack_align_top(UiHandle row) {
  WidgetEntry* e = entryFor(row);
  if (!e || e->kind != UiKind::HStack || e->topAligned) return;
  e->topAligned = true;
  QBoxLayout* layout = boxLayout(e->widget);
  for (int i = 0; layout && i < layout->count(); ++i) {
    if (WidgetEntry* child = entryFor(detail::handleOf(layout->itemAt(i)->widget()))) {
      applyPlacement(*child, layout);
    }
  }
}

UiHandle ui_scrollview_create() {
  auto* scroll = new ScrollWidget();
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // A vertical scroll view: long content narrows (down to its minimum, past which it is cut)
  // instead of scrolling sideways.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps its natural height at the top; a stretch below it takes the rest.
  auto* holder = new QWidget();
  holder->setObjectName(QStringLiteral("scrollHolder"));
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  scroll->setWidget(holder);
  // setWidget turns on the holder's own (window-coloured) fill; the viewport paints instead.
  holder->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  UiHandle handle = registerWidget(UiKind::ScrollView, scroll);
  WidgetEntry* e = entryFor(handle);
  e->scrollHolder = holder;
  detail::applyStyle(*e);
  return handle;
}

void ui_scrollview_set_child(UiHandle scroll, UiHandle child) {
  WidgetEntry* s = entryFor(scroll);
  WidgetEntry* c = entryFor(child);
  if (!s || !c || s->kind != UiKind::ScrollView || !s->scrollHolder) return;
  auto* layout = static_cast<QVBoxLayout*>(s->scrollHolder->layout());
  if (WidgetEntry* old = entryFor(s->scrollContent)) {
    layout->removeWidget(old->widget);
    old->widget->setParent(detail::holder());
  }
  layout->insertWidget(0, c->widget, 0);
  showPlaced(*c, s->scrollHolder);
  s->scrollContent = child;
}

void detail::showMainWindow(UiHandle app) {
  if (WidgetEntry* e = entryFor(app)) showWindow(*e);
}

void ui_widget_add_child(UiHandle parent, UiHandle child) {
  WidgetEntry* p = entryFor(parent);
  WidgetEntry* c = entryFor(child);
  if (!p || !c || parent == child) return;
  if (p->kind == UiKind::ScrollView) {
    ui_scrollview_set_child(parent, child);
    return;
  }
  QBoxLayout* layout = boxLayout(p->widget);
  if (!layout || p->kind == UiKind::App) return;
  Placement placement = placementOf(*c, isVertical(layout), p->topAligned);
  c->widget->setSizePolicy(placement.policy);
  // Before the child joins: added to a parent on screen, Qt would also queue a show of it, and
  // each such show lays out every stack around it.
  if (!c->hidden) detail::holdForBatch(p->widget);
  layout->addWidget(c->widget, placement.stretch, placement.alignment);
  showPlaced(*c, p->widget);
}

void ui_vstack_add_virtual_children(UiHandle stack, size_t count,
                                    const std::function<double(size_t)>& estimatedHeight,
                                    std::function<UiHandle(size_t)> make) {
  WidgetEntry* p = entryFor(stack);
  QBoxLayout* layout = p && p->kind == UiKind::VStack ? boxLayout(p->widget) : nullptr;
  if (!layout || count == 0) return;
  std::vector<int> heights(count);
  for (size_t i = 0; i < count; ++i) {
    heights[i] = static_cast<int>(std::lround(std::max(estimatedHeight(i), 0.0)));
  }
  auto* run = new detail::VirtualRun(layout->spacing(), std::move(heights), std::move(make));
  // What making a list of thousands took for a moment (its source read and checked) is handed
  // back, as when a list is cleared.
  if (count >= 1000) detail::releaseFreedMemoryLater();
  detail::holdForBatch(p->widget);
  layout->addWidget(run);
  showPlacedWidget(run, false, p->widget);
}

void ui_widget_clear_children(UiHandle parent) {
  WidgetEntry* p = entryFor(parent);
  if (!p) return;
  std::vector<QWidget*> doomed;
  if (p->kind == UiKind::ScrollView) {
    if (WidgetEntry* content = entryFor(p->scrollContent)) doomed.push_back(content->widget);
    p->scrollContent = kNoHandle;
  } else if (QLayout* layout = p->widget->layout()) {
    for (int i = layout->count() - 1; i >= 0; --i) {
      QLayoutItem* item = layout->takeAt(i);
      if (item->widget()) doomed.push_back(item->widget());
      delete item;
    }
  }
  // One look at the parent spares a look at every child when the keyboard is elsewhere.
  if (QWidget* focused = QApplication::focusWidget(); focused && p->widget->isAncestorOf(focused)) {
    for (QWidget* w : doomed) detail::releaseFocusFrom(w);
  }
  // Taken out of view as one: hiding each child of a shown parent repaints and re-lays around it.
  if (doomed.size() > 1) detail::holdForBatch(p->widget);
  // A child leaving its parent is looked for from the front of the parent's children, and the
  // front one leaves at no cost: the children go first to last, with the layout (created first)
  // moved behind them, so removing n children costs n, not n squared.
  std::reverse(doomed.begin(), doomed.end());
  if (QLayout* layout = p->widget->layout(); layout && doomed.size() > 1) {
    layout->setParent(nullptr);
    layout->setParent(p->widget);
  }
  for (QWidget* w : doomed) {
    if (p->kind == UiKind::ScrollView) p->scrollHolder->layout()->removeWidget(w);
    w->hide();
    if (!detail::runsAHandler(w)) {
      // Now, before new children take the memory and the place.
      delete w;
      continue;
    }
    // Out of the parent now, while its layout is empty: a child leaving later makes the layout
    // search its items, and by then a list's new children fill it.
    w->setParent(detail::graveyardFor(w));
    // The click handler that called us belongs to this one: delete once it returns.
    w->deleteLater();
  }
  if (!doomed.empty()) detail::releaseFreedMemoryLater();
}

UiHandle ui_spacer_create() {
  auto* w = new SpacerWidget();
  w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return registerWidget(UiKind::Spacer, w);
}

UiHandle ui_divider_create() {
  auto* w = new SpacerWidget();
  w->setFixedHeight(1);
  w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  UiHandle handle = registerWidget(UiKind::Divider, w);
  detail::applyStyle(*entryFor(handle));
  return handle;
}

// ---- texts, images, buttons, fields ----

struct UiPreparedText {
  QString text;
  // Found for a long text only.
  std::shared_ptr<const detail::LineBreaks> breaks;
};

namespace {

UiHandle createText(const QString& shown, std::shared_ptr<const detail::LineBreaks> breaks) {
  TextWidget* label = shown.size() >= detail::kLongTextChars
                          ? new detail::LongTextWidget(shown, std::move(breaks))
                          : new TextWidget(shown);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return registerWidget(UiKind::Text, label);
}

}  // namespace

UiHandle ui_text_create(const std::string& text) {
  return createText(QString::fromStdString(text), nullptr);
}

std::shared_ptr<const UiPreparedText> ui_text_prepare(std::string_view text) {
  auto prepared = std::make_shared<UiPreparedText>();
  prepared->text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (prepared->text.size() >= detail::kLongTextChars) {
    prepared->breaks = detail::findLineBreaks(prepared->text);
  }
  return prepared;
}

UiHandle ui_text_create_prepared(const std::shared_ptr<const UiPreparedText>& text) {
  return createText(text->text, text->breaks);
}

UiHandle ui_field_rows_create(double rowSpacing, double keySpacing, const UiTextStyle& key,
                              const UiTextStyle& value) {
  return registerWidget(UiKind::FieldRows,
                        new detail::FieldRowsWidget(rowSpacing, keySpacing, key, value));
}

void ui_field_rows_add(UiHandle rows, const std::string& key,
                       const std::shared_ptr<const UiPreparedText>& value) {
  WidgetEntry* e = entryFor(rows);
  auto* widget = e ? dynamic_cast<detail::FieldRowsWidget*>(e->widget.data()) : nullptr;
  if (!widget) return;
  QString keyText = QString::fromStdString(key);
  if (value->text.size() < detail::kLongTextChars) {
    widget->addRow(keyText, value->text);
    return;
  }
  // A value of megabytes keeps the widget that lays out only the lines in view.
  UiHandle handle = createText(value->text, value->breaks);
  widget->addRow(keyText, static_cast<TextWidget*>(entryFor(handle)->widget.data()), handle);
}

void ui_text_set_string(UiHandle text, const std::string& value) {
  WidgetEntry* e = entryFor(text);
  if (!e) return;
  if (auto* label = qobject_cast<QLabel*>(e->widget)) {
    label->setText(QString::fromStdString(value));
  } else if (auto* button = qobject_cast<QPushButton*>(e->widget)) {
    button->setText(buttonLabel(value));
  } else if (auto* field = qobject_cast<QLineEdit*>(e->widget)) {
    field->setText(QString::fromStdString(value));
  }
}

void ui_text_set_single_line(UiHandle text) {
  WidgetEntry* e = entryFor(text);
  if (!e) return;
  if (auto* label = dynamic_cast<TextWidget*>(e->widget.data())) label->setSingleLine();
}

UiHandle ui_image_create(const std::string& imagePath) {
  auto* w = new ImageWidget(QString::fromStdString(imagePath));
  UiHandle handle = registerWidget(UiKind::Image, w);
  entryFor(handle)->imagePath = imagePath;
  return handle;
}

UiHandle ui_button_create(const std::string& label, std::function<void()> onClick) {
  auto* button = new ButtonWidget(buttonLabel(label));
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  QObject::connect(button, &QPushButton::clicked, [button, callback = std::move(onClick)] {
    detail::InHandler running(button);
    detail::runGuarded(callback);
  });
  return registerWidget(UiKind::Button, button);
}

void ui_button_set_bordered(UiHandle button, bool bordered) {
  WidgetEntry* e = entryFor(button);
  if (!e || e->kind != UiKind::Button) return;
  e->bordered = bordered;
  static_cast<QPushButton*>(e->widget.data())->setFlat(!bordered);
  detail::applyStyle(*e);
}

void ui_button_set_text_color(UiHandle button, double r, double g, double b, double a) {
  ui_text_set_color(button, r, g, b, a);
}

UiHandle ui_textfield_create(const std::string& placeholder,
                             std::function<void(const std::string&)> onChange) {
  auto* field = new QLineEdit();
  // A line edit cuts what is typed or pasted at 32,767 characters without a word; a filter
  // takes as much as the server does.
  field->setMaxLength(std::numeric_limits<int>::max());
  field->setPlaceholderText(QString::fromStdString(placeholder));
  if (onChange) {
    QObject::connect(field, &QLineEdit::textChanged,
                     [field, callback = std::move(onChange)](const QString& text) {
                       detail::InHandler running(field);
                       std::string value = text.toStdString();
                       detail::runGuarded([&] { callback(value); });
                     });
  }
  return registerWidget(UiKind::TextField, field);
}

UiHandle ui_textfield_create_secure(const std::string& placeholder,
                                    std::function<void(const std::string&)> onChange) {
  UiHandle handle = ui_textfield_create(placeholder, std::move(onChange));
  auto* field = static_cast<QLineEdit*>(entryFor(handle)->widget.data());
  field->setEchoMode(QLineEdit::Password);
  return handle;
}

std::string ui_textfield_get_string(UiHandle field) {
  WidgetEntry* e = entryFor(field);
  if (!e) return "";
  auto* edit = qobject_cast<QLineEdit*>(e->widget);
  return edit ? edit->text().toStdString() : "";
}

void ui_textfield_set_string(UiHandle field, const std::string& value) {
  WidgetEntry* e = entryFor(field);
  if (!e) return;
  if (auto* edit = qobject_cast<QLineEdit*>(e->widget))
    edit->setText(QString::fromStdString(value));
}

// ---- styling ----

void ui_widget_set_font_size(UiHandle widget, double size) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->fontSize = size;
  detail::applyFont(*e);
}

void ui_text_set_font_family(UiHandle widget, const std::string& family) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->fontFamily = family;
  detail::applyFont(*e);
}

void ui_widget_set_font_weight(UiHandle widget, double size, double weight) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->fontSize = size;
  e->fontWeight = weight;
  detail::applyFont(*e);
}

void ui_text_set_color(UiHandle widget, double r, double g, double b, double a) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->textColor = UiColor{r, g, b, a};
  detail::applyStyle(*e);
}

void ui_widget_set_background(UiHandle widget, double r, double g, double b, double a) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->background = UiColor{r, g, b, a};
  e->gradient.reset();
  detail::applyStyle(*e);
}

void ui_widget_set_background_gradient(UiHandle widget, double r1, double g1, double b1, double a1,
                                       double r2, double g2, double b2, double a2,
                                       double direction) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->gradient = UiGradient{{r1, g1, b1, a1}, {r2, g2, b2, a2}, direction};
  detail::applyStyle(*e);
}

void ui_widget_set_corner_radius(UiHandle widget, double radius) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->cornerRadius = radius;
  detail::applyStyle(*e);
}

void ui_widget_set_edge_insets(UiHandle widget, double top, double left, double bottom,
                               double right) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->insets = UiInsets{top, left, bottom, right};
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  if (e->kind == UiKind::Button) {
    detail::applyStyle(*e);  // a button's insets are its padding
  } else if (auto* stack = dynamic_cast<StackLayout*>(e->widget->layout())) {
    stack->setInsets(QMargins(px(left), px(top), px(right), px(bottom)));
  } else if (QLayout* layout = e->widget->layout()) {
    layout->setContentsMargins(px(left), px(top), px(right), px(bottom));
  } else {
    // A frame (a label, a scroll view) works its margins out again from its size when it is
    // polished, and loses them if it is smaller than they are then (a child laid out in a
    // parent held back from showing): polished first, it keeps them.
    e->widget->ensurePolished();
    e->widget->setContentsMargins(px(left), px(top), px(right), px(bottom));
  }
}

void ui_widget_set_width(UiHandle widget, double width) {
  if (WidgetEntry* e = entryFor(widget))
    e->widget->setFixedWidth(static_cast<int>(std::lround(width)));
}

void ui_widget_set_height(UiHandle widget, double height) {
  if (WidgetEntry* e = entryFor(widget)) {
    e->widget->setFixedHeight(static_cast<int>(std::lround(height)));
  }
}

void ui_widget_set_hugging(UiHandle widget, double priority) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->hugging = priority;
  if (QWidget* parent = e->widget->parentWidget()) applyPlacement(*e, boxLayout(parent));
}

void ui_widget_set_hidden(UiHandle widget, bool hidden) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  e->hidden = hidden;
  if (e->kind == UiKind::App) return;
  if (!e->widget->parentWidget()) {
    // Not placed yet: showing it now would open a window of its own. Placing it shows it.
    if (hidden) e->widget->setVisible(false);
    return;
  }
  if (hidden) detail::releaseFocusFrom(e->widget);
  e->widget->setVisible(!hidden);
}

void ui_widget_focus(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return;
  // A parent held back until the current batch of changes ends shows now, the focus with it.
  if (!e->widget->isVisible()) detail::flushDeferredLayouts();
  // A hidden widget given the focus would take keys the user cannot see go anywhere.
  if (!e->widget->isVisible()) return;
  e->widget->setFocus(Qt::OtherFocusReason);
}

bool ui_widget_has_focus(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  QWidget* focused = QApplication::focusWidget();
  return e && focused && (focused == e->widget || e->widget->isAncestorOf(focused));
}

void ui_widget_set_kept(UiHandle widget, bool kept) {
  if (WidgetEntry* e = entryFor(widget)) detail::setKept(e->widget, kept);
}

void ui_widget_set_flag_b(UiHandle widget) {
  if (WidgetEntry* e = entryFor(widget)) e->flagB = true;
}

UiHandle ui_widget_wrap_native(long long nativeWindow) {
  auto* native = reinterpret_cast<QWidget*>(static_cast<intptr_t>(nativeWindow));
  if (!native) return kNoHandle;
  // The wrapped window stretches along its stack.
  native->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  UiHandle handle = registerWidget(UiKind::Native, native);
  entryFor(handle)->hugging = 1;
  return handle;
}

// ---- preferences ----

std::optional<std::string> ui_prefs_get(const std::string& key) {
  return prefs_get(key);
}
void ui_prefs_set(const std::string& key, const std::string& value) {
  prefs_set(key, value);
}
void ui_prefs_remove(const std::string& key) {
  prefs_remove(key);
}

}  // namespace korvane::platform
