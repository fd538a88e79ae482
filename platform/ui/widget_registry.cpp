#include "platform/ui/widget_registry.h"

#include <QPushButton>
#include <QScrollArea>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

namespace korvane::platform::detail {
namespace {

const char* kHandleProperty = "korvaneHandle";

struct Registry {
  std::map<UiHandle, WidgetEntry> entries;
  UiHandle next = 1;
  QPointer<QWidget> holder;
};

Registry& registry() {
  static Registry r;
  return r;
}

QString cssColor(const UiColor& c) {
  auto channel = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(channel(c.r))
      .arg(channel(c.g))
      .arg(channel(c.b))
      .arg(channel(c.a));
}

}  // namespace

QWidget* holder() {
  auto& r = registry();
  if (!r.holder) {
    r.holder = new QWidget();
    r.holder->setObjectName(QStringLiteral("korvaneHolder"));
    r.holder->setAttribute(Qt::WA_DontShowOnScreen);
  }
  return r.holder;
}

UiHandle registerWidget(UiKind kind, QWidget* widget) {
  auto& r = registry();
  UiHandle handle = r.next++;
  widget->setParent(holder());
  widget->setObjectName(QStringLiteral("w%1").arg(handle));
  widget->setProperty(kHandleProperty, handle);
  WidgetEntry entry;
  entry.kind = kind;
  entry.widget = widget;
  r.entries.emplace(handle, std::move(entry));
  QObject::connect(widget, &QObject::destroyed, [handle] { registry().entries.erase(handle); });
  return handle;
}

WidgetEntry* entryFor(UiHandle handle) {
  auto& entries = registry().entries;
  auto it = entries.find(handle);
  if (it == entries.end() || !it->second.widget) return nullptr;
  return &it->second;
}

UiHandle handleOf(const QWidget* widget) {
  if (!widget) return kNoHandle;
  QVariant v = widget->property(kHandleProperty);
  return v.isValid() ? v.toInt() : kNoHandle;
}

std::vector<UiHandle> liveHandles() {
  std::vector<UiHandle> out;
  for (auto& [handle, entry] : registry().entries) {
    if (entry.widget) out.push_back(handle);
  }
  return out;
}

void applyStyle(WidgetEntry& entry) {
  QWidget* w = entry.widget;
  if (!w) return;
  // The selector keeps the rules on this widget; a bare rule would cascade to every child.
  QString rules;
  if (entry.gradient) {
    const UiGradient& g = *entry.gradient;
    // Direction 1 runs left to right, anything else top to bottom.
    bool horizontal = g.direction == 1;
    rules += QStringLiteral(
                 "background: qlineargradient(x1:0, y1:0, x2:%1, y2:%2, stop:0 %3, "
                 "stop:1 %4);")
                 .arg(horizontal ? 1 : 0)
                 .arg(horizontal ? 0 : 1)
                 .arg(cssColor(g.from), cssColor(g.to));
  } else if (entry.background) {
    rules += QStringLiteral("background-color: %1;").arg(cssColor(*entry.background));
  }
  if (entry.cornerRadius > 0) {
    rules += QStringLiteral("border-radius: %1px;").arg(entry.cornerRadius);
  }
  if (entry.textColor) rules += QStringLiteral("color: %1;").arg(cssColor(*entry.textColor));
  if (entry.kind == UiKind::Button) {
    bool filled = entry.background || entry.gradient;
    // A button given its own fill drops the native bevel; one set flat has no fill at all.
    if (!entry.bordered || filled) rules += QStringLiteral("border: none;");
    if (!entry.bordered && !filled) rules += QStringLiteral("background: transparent;");
    const UiInsets& in = entry.insets;
    bool padded = in.top > 0 || in.left > 0 || in.bottom > 0 || in.right > 0;
    if (padded) {
      rules += QStringLiteral("padding: %1px %2px %3px %4px;")
                   .arg(in.top)
                   .arg(in.right)
                   .arg(in.bottom)
                   .arg(in.left);
    } else if (!entry.bordered || filled) {
      rules += QStringLiteral("padding: 4px 6px;");
    }
  }
  if (entry.kind == UiKind::Divider && !entry.background) {
    rules += QStringLiteral("background-color: rgba(128, 128, 128, 90);");
  }
  w->setAttribute(Qt::WA_StyledBackground, true);
  if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
    // A scroll view shows its viewport behind the content: the background goes there. (Palettes
    // would be reset by the style sheets of enclosing stacks.)
    QWidget* viewport = scroll->viewport();
    viewport->setObjectName(w->objectName() + QStringLiteral("viewport"));
    viewport->setAttribute(Qt::WA_StyledBackground, true);
    viewport->setAutoFillBackground(false);
    viewport->setStyleSheet(entry.background
                                ? QStringLiteral("#%1 { background-color: %2; }")
                                      .arg(viewport->objectName(), cssColor(*entry.background))
                                : QString());
    return;
  }
  w->setStyleSheet(rules.isEmpty() ? QString()
                                   : QStringLiteral("#%1 { %2 }").arg(w->objectName(), rules));
}

void runGuarded(const std::function<void()>& callback) {
  if (!callback) return;
  try {
    callback();
  } catch (const std::exception&) {
    // The message may carry user data (a URI, a document); it is not printed.
    std::fputs("korvane: an action ended with an error\n", stderr);
  } catch (...) {
    std::fputs("korvane: an action ended with an error\n", stderr);
  }
}

}  // namespace korvane::platform::detail
