/*
 * Answers questions about live widgets by looking a handle up in the widget registry and reading
 * either the recorded entry or the Qt widget it points to. An unknown handle gives a neutral
 * answer such as an empty string, -1 or no value. Field rows need special care: their rows, keys
 * and values have handles but no widget of their own, so such an entry points to the widget that
 * paints them and carries a part number, which is tested before the widget is read. Inspection can
 * change what exists, since listing children fills lazy stacks and makes virtual children. Queries
 * about layout flush deferred layouts first.
 */
#include "platform/ui/ui_inspect.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "platform/ui/field_rows.h"
#include "platform/ui/lazy_stack.h"
#include "platform/ui/virtual_list.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform {

using detail::entryFor;
using detail::WidgetEntry;

using detail::FieldRowsWidget;

namespace {

// The rows that paint `e` when it is one of their parts.
FieldRowsWidget* partOwner(const WidgetEntry& e) {
  // A negative part marks an ordinary entry. The unchecked cast relies on the rule that an entry
  // with a part number of 0 or more points to a FieldRowsWidget.
  return e.part >= 0 ? static_cast<FieldRowsWidget*>(e.widget.data()) : nullptr;
}

// Null in gives null out, so callers may pass the widget of a layout item that holds none.
FieldRowsWidget* asFieldRows(QWidget* w) {
  return dynamic_cast<FieldRowsWidget*>(w);
}

// The climb starts at the parent, so a widget is not reported as its own parent. Ancestors without
// a handle are passed over until one with a handle is found; reaching the holder first means the
// widget has not been placed, which gives null.
WidgetEntry* placedParentEntry(const WidgetEntry& e) {
  // Scroll content sits in a holder inside the viewport: report the scroll view.
  for (QWidget* p = e.widget ? e.widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
    UiHandle h = detail::handleOf(p);
    if (h != kNoHandle) return entryFor(h);
    if (p == detail::holder()) return nullptr;
  }
  return nullptr;
}

}  // namespace

const char* ui_kind_name(UiKind kind) {
  switch (kind) {
    case UiKind::None:
      return "none";
    case UiKind::App:
      return "app";
    case UiKind::VStack:
      return "vstack";
    case UiKind::HStack:
      return "hstack";
    case UiKind::ScrollView:
      return "scrollview";
    case UiKind::Spacer:
      return "spacer";
    case UiKind::Divider:
      return "divider";
    case UiKind::Text:
      return "text";
    case UiKind::Image:
      return "image";
    case UiKind::Button:
      return "button";
    case UiKind::TextField:
      return "textfield";
    case UiKind::Native:
      return "native";
    case UiKind::FieldRows:
      return "fieldrows";
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // warn when a new kind has no name here.
  return "none";
}

UiKind ui_inspect_kind(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->kind : UiKind::None;
}

std::vector<UiHandle> ui_inspect_children(UiHandle widget) {
  // A stack still waiting to be filled is filled, as if the user had scrolled to it.
  detail::fillLazyStack(widget);
  std::vector<UiHandle> out;
  // Looked up after the fill, because filling runs code that creates widgets.
  WidgetEntry* e = entryFor(widget);
  if (!e) return out;
  // This test must come before the next one: a part's widget is the rows widget itself, so the
  // cast below would succeed and each key or value would claim all the rows as its children.
  if (FieldRowsWidget* owner = partOwner(*e)) return owner->partChildren(e->part);
  if (FieldRowsWidget* rows = asFieldRows(e->widget)) return rows->rowHandles();
  if (e->kind == UiKind::ScrollView) {
    // The recorded content may have been released since, so its handle is reported only while it
    // still has an entry.
    if (entryFor(e->scrollContent)) out.push_back(e->scrollContent);
    return out;
  }
  if (e->kind == UiKind::App) {
    if (entryFor(e->body)) out.push_back(e->body);
    return out;
  }
  if (QLayout* layout = e->widget->layout()) {
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* w = layout->itemAt(i)->widget();
      // A run of virtual children is a single item in the layout and is replaced by the children
      // it stands for. A stack of a text, a run of three and a button gives five handles. After
      // makeAll, scrolling no longer releases the run's children.
      if (detail::VirtualRun* run = detail::asVirtualRun(w)) {
        std::vector<UiHandle> made = run->makeAll();
        out.insert(out.end(), made.begin(), made.end());
        continue;
      }
      // Rows drawn by one widget are seen as the rows they draw.
      if (FieldRowsWidget* rows = asFieldRows(w)) {
        std::vector<UiHandle> drawn = rows->rowHandles();
        out.insert(out.end(), drawn.begin(), drawn.end());
        continue;
      }
      UiHandle h = detail::handleOf(w);
      if (h != kNoHandle && entryFor(h)) out.push_back(h);
    }
  }
  return out;
}

bool ui_inspect_waiting(UiHandle stack) {
  return detail::isLazyStackWaiting(stack);
}

UiHandle ui_inspect_parent(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return kNoHandle;
  if (FieldRowsWidget* owner = partOwner(*e)) {
    // A key or value has its row as parent. A row gets kNoHandle here and falls through to the
    // search below, which starts above the rows widget.
    UiHandle row = owner->partParent(e->part);
    if (row != kNoHandle) return row;
  } else if (FieldRowsWidget* rows = e->widget ? asFieldRows(e->widget->parentWidget()) : nullptr) {
    // A real widget sitting directly inside a rows widget shows one row's value, so that row is
    // its parent rather than the rows widget.
    return rows->rowOfValue(e->widget);
  }
  // A row drawn by the rows widget has the widget's parent.
  WidgetEntry* p = placedParentEntry(*e);
  return p ? detail::handleOf(p->widget) : kNoHandle;
}

std::string ui_inspect_text(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return "";
  if (FieldRowsWidget* owner = partOwner(*e)) return owner->partText(e->part).toStdString();
  if (auto* label = qobject_cast<QLabel*>(e->widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(e->widget)) {
    // Qt reads a single ampersand in a button's text as a shortcut mark, so a literal one is held
    // doubled: "Save && quit" is reported as "Save & quit".
    return button->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
  }
  // QLineEdit returns the real text even when it displays dots.
  if (auto* field = qobject_cast<QLineEdit*>(e->widget)) return field->text().toStdString();
  if (e->kind == UiKind::Image) return e->imagePath;
  if (e->kind == UiKind::App) return e->widget->windowTitle().toStdString();
  return "";
}

std::string ui_inspect_placeholder(UiHandle field) {
  WidgetEntry* e = entryFor(field);
  auto* edit = e ? qobject_cast<QLineEdit*>(e->widget) : nullptr;
  return edit ? edit->placeholderText().toStdString() : "";
}

bool ui_inspect_masked(UiHandle field) {
  WidgetEntry* e = entryFor(field);
  auto* edit = e ? qobject_cast<QLineEdit*>(e->widget) : nullptr;
  return edit && edit->echoMode() == QLineEdit::Password;
}

bool ui_inspect_hidden(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  // This is the widget's own flag: a widget inside a hidden stack still answers false. An unknown
  // handle counts as hidden.
  return e ? e->hidden : true;
}

bool ui_inspect_visible(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return false;
  detail::flushDeferredLayouts();
  return e->widget->isVisible();
}

std::optional<UiColor> ui_inspect_text_color(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->textColor : std::nullopt;
}

std::optional<UiColor> ui_inspect_background(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->background : std::nullopt;
}

std::optional<UiGradient> ui_inspect_gradient(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->gradient : std::nullopt;
}

double ui_inspect_corner_radius(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->cornerRadius : 0;
}

UiInsets ui_inspect_edge_insets(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->insets : UiInsets{};
}

double ui_inspect_spacing(UiHandle stack) {
  WidgetEntry* e = entryFor(stack);
  // Of the parts a field rows widget paints, only a row is a stack: its key and value are apart.
  if (e && partOwner(*e)) return e->kind == UiKind::HStack ? partOwner(*e)->keySpacing() : 0;
  QLayout* layout = e ? e->widget->layout() : nullptr;
  return layout ? layout->spacing() : 0;
}

UiFontInfo ui_inspect_font(UiHandle widget) {
  UiFontInfo info;
  WidgetEntry* e = entryFor(widget);
  if (!e) return info;
  // A font still waiting for placement, here or on an enclosing stack, is what it will be.
  std::vector<WidgetEntry*> chain;
  // Collected from the widget outwards, skipping ancestors that have no entry.
  for (QWidget* w = e->widget; w; w = w->parentWidget()) {
    if (WidgetEntry* we = entryFor(detail::handleOf(w))) chain.push_back(we);
  }
  // Outermost first, because Qt widgets inherit font settings from their parents: an enclosing
  // stack's font must be in place before the inner ones are settled and read.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) detail::flushPendingFont(**it);
  QFont f = partOwner(*e) ? partOwner(*e)->partFont(e->part) : e->widget->font();
  // The family asked for, not the installed one it may be drawn with.
  info.family = !e->fontFamily.empty()   ? e->fontFamily
                : f.families().isEmpty() ? f.family().toStdString()
                                         : f.families().front().toStdString();
  // Qt reports a pixel size of -1 for a font set in points; the point size is given then.
  info.size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
  info.weight = e->fontWeight;
  // Asked for too: a weight drawn with a face of another weight may ask for that one.
  info.qtWeight = e->fontWeight >= 0 ? detail::askedWeight(e->fontWeight) : f.weight();
  return info;
}

int ui_inspect_fixed_width(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e || partOwner(*e)) return -1;
  QWidget* w = e->widget;
  // A width counts as fixed when minimum and maximum agree, so limits of 120 and 120 give 120.
  // Dividers are left out, and parts answer -1 above because the limits belong to the widget that
  // paints them.
  return w->minimumWidth() == w->maximumWidth() && e->kind != UiKind::Divider ? w->minimumWidth()
                                                                              : -1;
}

int ui_inspect_fixed_height(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e || partOwner(*e)) return -1;
  QWidget* w = e->widget;
  return w->minimumHeight() == w->maximumHeight() ? w->minimumHeight() : -1;
}

bool ui_inspect_bordered(UiHandle button) {
  WidgetEntry* e = entryFor(button);
  return e && e->bordered;
}

double ui_inspect_hugging(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e ? e->hugging : -1;
}

bool ui_inspect_flag_b(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  return e && e->flagB;
}

UiRect ui_inspect_geometry(UiHandle widget) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return {};
  detail::flushDeferredLayouts();
  QWidget* w = e->widget;
  QRect box = partOwner(*e) ? partOwner(*e)->partRect(e->part) : QRect(QPoint(0, 0), w->size());
  // A part's rectangle is relative to the rows widget, so a part at (0, 40) in a rows widget at
  // (16, 100) is reported at (16, 140). A window itself is at (0, 0).
  QPoint topLeft = w->mapTo(w->window(), box.topLeft());
  return {topLeft.x(), topLeft.y(), box.width(), box.height()};
}

std::vector<UiHandle> ui_inspect_live_handles() {
  detail::fillAllLazyStacks();
  for (UiHandle h : detail::liveHandles()) {
    WidgetEntry* e = entryFor(h);
    // Parts are skipped because they share the widget of the rows entry, which is handled once by
    // itself.
    if (FieldRowsWidget* rows = e && e->part < 0 ? asFieldRows(e->widget) : nullptr) {
      rows->rowHandles();
    }
  }
  // Read afresh, so that handles added by the loop above are included.
  return detail::liveHandles();
}

std::string ui_inspect_window_title(UiHandle app) {
  WidgetEntry* e = entryFor(app);
  return e ? e->widget->windowTitle().toStdString() : "";
}

UiRect ui_inspect_window_size(UiHandle app) {
  WidgetEntry* e = entryFor(app);
  if (!e) return {};
  // The window manager's frame is included and the position is on the screen, unlike
  // ui_inspect_geometry, which measures within the window.
  QRect frame = e->widget->frameGeometry();
  return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void ui_inspect_show_window(UiHandle app) {
  WidgetEntry* e = entryFor(app);
  if (!e) return;
  detail::showMainWindow(app);
  ui_inspect_process_events();
}

void ui_inspect_close_window(UiHandle app) {
  detail::closeWindowUnguarded(app);
}

UiHandle ui_inspect_main_window() {
  UiHandle latest = kNoHandle;
  for (UiHandle h : detail::liveHandles()) {
    // Later matches overwrite earlier ones, so the answer depends on live handles being listed in
    // creation order.
    if (ui_inspect_kind(h) == UiKind::App) latest = h;
  }
  return latest;
}

void ui_inspect_click(UiHandle button) {
  WidgetEntry* e = entryFor(button);
  // QPushButton::click runs the handler before it returns and does nothing on a disabled button.
  if (auto* b = e ? qobject_cast<QPushButton*>(e->widget) : nullptr) b->click();
}

void ui_inspect_type(UiHandle field, const std::string& text) {
  WidgetEntry* e = entryFor(field);
  if (auto* edit = e ? qobject_cast<QLineEdit*>(e->widget) : nullptr) {
    // setText emits textChanged but not textEdited, so only a callback connected to the former
    // hears of it.
    edit->setText(QString::fromStdString(text));
  }
}

void ui_inspect_process_events() {
  // Layout requests travel up one parent per turn; a few turns settle a deep tree.
  detail::flushDeferredLayouts();
  for (int i = 0; i < 8; ++i) {
    // Sent explicitly because processEvents alone does not carry out deleteLater requests when no
    // event loop is running. Deleting first lets the same round handle the layout requests that
    // follow from it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

int ui_inspect_freed_memory_releases() {
  return detail::freedMemoryReleases();
}

bool ui_inspect_grab_png(UiHandle widget, const std::string& path) {
  WidgetEntry* e = entryFor(widget);
  if (!e) return false;
  detail::flushDeferredLayouts();
  QApplication::processEvents();
  QPixmap pixmap =
      partOwner(*e) ? e->widget->grab(partOwner(*e)->partRect(e->part)) : e->widget->grab();
  return !pixmap.isNull() && pixmap.save(QString::fromStdString(path), "PNG");
}

}  // namespace korvane::platform
