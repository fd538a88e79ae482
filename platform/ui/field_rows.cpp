#include "platform/ui/field_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <cmath>

#include "platform/ui/stack_layout.h"
#include "platform/ui/widget_registry.h"

namespace korvane::platform::detail {
namespace {

// The items below answer the layout what a widget item answers for a label (and for a spacer)
// in a row that keeps its children at the top, so the box layout places them where it would
// place those widgets.

// A label's text, wrapped when given less width than it needs.
class TextItem : public QLayoutItem {
 public:
  TextItem(QString text, const QFont* font)
      : QLayoutItem(Qt::AlignTop), text_(std::move(text)), font_(font) {}
  const QString& text() const { return text_; }
  const TextBlock& block() const {
    block_.measure(text_, *font_);
    return block_;
  }
  QSize sizeHint() const override { return block().naturalSize(); }
  QSize minimumSize() const override { return block().minimumSize(); }
  QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return std::max(block().heightFor(width), 0); }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& rect) override {
    // Top-aligned: its own height for the width, at the top of the row.
    QSize size = rect.size().boundedTo(maximumSize());
    size.setHeight(std::min(size.height(), heightForWidth(size.width())));
    geometry_ = QRect(rect.topLeft(), size);
  }
  QRect geometry() const override { return geometry_; }

 private:
  QString text_;
  const QFont* font_;
  mutable TextBlock block_;
  QRect geometry_;
};

// The room between a key and its value: it takes what the row has to spare.
class GapItem : public QLayoutItem {
 public:
  GapItem() : QLayoutItem(Qt::AlignTop) {}
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSize() const override { return {0, 0}; }
  QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, QLAYOUTSIZE_MAX); }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  // Unlike a spacer item, it has spacing on both sides, as a widget has.
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& rect) override {
    geometry_ = QRect(rect.left(), rect.top(), std::min(rect.width(), QWIDGETSIZE_MAX), 0);
  }
  QRect geometry() const override { return geometry_; }

 private:
  QRect geometry_;
};

// The rows' own layout. A row's layout taken out of it is then looked for in it once more (the
// layout's answer to losing a child), by a walk over every row: for rows by the ten thousand,
// taking them all out one by one cost the square of their number. Once closing, that walk
// finds nothing at once.
class RowsLayout : public StackLayout {
 public:
  RowsLayout() : StackLayout(QBoxLayout::TopToBottom, nullptr) {}
  QLayoutItem* itemAt(int index) const override {
    return closing_ ? nullptr : StackLayout::itemAt(index);
  }
  // Takes out and deletes every row, first to last, each found at once.
  void close() {
    closing_ = true;
    while (QLayoutItem* row = takeAt(0)) delete row;
  }

 private:
  bool closing_ = false;
};

UiColor colorOf(const UiTextStyle& style) {
  return {style.r, style.g, style.b, style.a};
}

// The entry asks for the text style its part of the rows is drawn in.
void askFor(WidgetEntry& e, const UiTextStyle& style) {
  e.textColor = colorOf(style);
  e.fontSize = style.size;
  e.fontFamily = style.family;
  e.fontWeight = style.weight;
}

// Makes `value`'s accessible interface static text inside row `row` of `rows`.
void adoptValueAccessibility(QWidget* value, FieldRowsWidget* rows, size_t row);

}  // namespace

struct FieldRowsWidget::Row {
  StackLayout* layout = nullptr;  // owned by the rows' layout
  TextItem* key = nullptr;
  GapItem* gap = nullptr;
  TextItem* value = nullptr;  // null when the value is a widget
  QPointer<QWidget> valueWidget;
  UiHandle valueHandle = kNoHandle;
};

FieldRowsWidget::FieldRowsWidget(double rowSpacing, double keySpacing, UiTextStyle key,
                                 UiTextStyle value)
    : keyStyle_(std::move(key)),
      valueStyle_(std::move(value)),
      keySpacing_(static_cast<int>(std::lround(keySpacing))),
      layout_(new RowsLayout()) {
  installFieldRowsAccessibility();
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(static_cast<int>(std::lround(rowSpacing)));
  // As for a stack: installed out of date, so no layout request is posted.
  layout_->invalidate();
  setLayout(layout_);
  updateFonts();
}

FieldRowsWidget::~FieldRowsWidget() {
  // Gone with the widget, the rows would each take themselves out of the layout by a walk over
  // those left.
  static_cast<RowsLayout*>(layout_)->close();
}

void FieldRowsWidget::updateFonts() {
  keyFont_ = styledFont(font(), keyStyle_.size, keyStyle_.family, keyStyle_.weight);
  valueFont_ = styledFont(font(), valueStyle_.size, valueStyle_.family, valueStyle_.weight);
}

void FieldRowsWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    updateFonts();
    // The base class invalidates the rows' own layout, not each row's.
    for (const auto& row : rows_) row->layout->invalidate();
  }
  QWidget::changeEvent(event);
}

FieldRowsWidget::Row& FieldRowsWidget::addRowLayout(const QString& key) {
  auto row = std::make_unique<Row>();
  row->layout = new StackLayout(QBoxLayout::LeftToRight, nullptr);
  row->layout->setContentsMargins(0, 0, 0, 0);
  row->layout->setSpacing(keySpacing_);
  row->key = new TextItem(key, &keyFont_);
  row->gap = new GapItem();
  row->layout->addItem(row->key);
  row->layout->addItem(row->gap);
  row->layout->setStretch(1, 1);
  rows_.push_back(std::move(row));
  return *rows_.back();
}

void FieldRowsWidget::addRow(const QString& key, const QString& value) {
  Row& row = addRowLayout(key);
  row.value = new TextItem(value, &valueFont_);
  row.layout->addItem(row.value);
  layout_->addLayout(row.layout);
}

void FieldRowsWidget::addRow(const QString& key, TextWidget* value, UiHandle valueHandle) {
  Row& row = addRowLayout(key);
  row.valueWidget = value;
  row.valueHandle = valueHandle;
  value->setParent(this);
  if (WidgetEntry* e = entryFor(valueHandle)) {
    askFor(*e, valueStyle_);
    applyFont(*e);
    applyStyle(*e);
  }
  row.layout->addWidget(value, 0, Qt::AlignTop);
  layout_->addLayout(row.layout);
  adoptValueAccessibility(value, this, rows_.size() - 1);
  if (isVisible()) value->show();
}

void FieldRowsWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  auto draw = [&](const TextItem* item, const UiTextStyle& style) {
    QRect area = item->geometry();
    if (!area.intersects(dirty)) return;
    // Clipped to its box, as a label's own painting is.
    p.setClipRect(area);
    p.setPen(toQColor(colorOf(style)));
    item->block().paint(p, area, Qt::AlignLeft | Qt::AlignVCenter);
  };
  for (const auto& row : rows_) {
    if (row->layout->geometry().top() > dirty.bottom()) break;
    draw(row->key, keyStyle_);
    if (row->value) draw(row->value, valueStyle_);
  }
}

// ---- inspection ----

std::vector<UiHandle> FieldRowsWidget::rowHandles() {
  while (parts_.size() < rows_.size() * 4) {
    int first = static_cast<int>(parts_.size());
    const Row& row = *rows_[partRow(first)];
    UiHandle rowHandle = registerPart(UiKind::HStack, this, first);
    entryFor(rowHandle)->topAligned = true;
    parts_.push_back(rowHandle);
    auto text = [&](const UiTextStyle& style, int part) {
      UiHandle h = registerPart(UiKind::Text, this, part);
      askFor(*entryFor(h), style);
      return h;
    };
    parts_.push_back(text(keyStyle_, first + 1));
    parts_.push_back(registerPart(UiKind::Spacer, this, first + 2));
    parts_.push_back(row.value ? text(valueStyle_, first + 3) : row.valueHandle);
  }
  std::vector<UiHandle> out;
  for (size_t i = 0; i < parts_.size(); i += 4) out.push_back(parts_[i]);
  return out;
}

std::vector<UiHandle> FieldRowsWidget::partChildren(int part) {
  if (partKind(part) != Part::Row) return {};
  rowHandles();
  auto first = parts_.begin() + part;
  return {first + 1, first + 4};
}

UiHandle FieldRowsWidget::partParent(int part) {
  if (partKind(part) == Part::Row) return kNoHandle;
  rowHandles();
  return parts_[partRow(part) * 4];
}

UiHandle FieldRowsWidget::rowOfValue(const QWidget* value) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->valueWidget == value) {
      rowHandles();
      return parts_[i * 4];
    }
  }
  return kNoHandle;
}

QString FieldRowsWidget::partText(int part) const {
  const Row& row = *rows_[partRow(part)];
  switch (partKind(part)) {
    case Part::Key:
      return row.key->text();
    case Part::Value:
      return row.value ? row.value->text() : QString();
    default:
      return {};
  }
}

QFont FieldRowsWidget::partFont(int part) const {
  switch (partKind(part)) {
    case Part::Key:
      return keyFont_;
    case Part::Value:
      return valueFont_;
    default:
      return font();
  }
}

QRect FieldRowsWidget::partRect(int part) const {
  const Row& row = *rows_[partRow(part)];
  switch (partKind(part)) {
    case Part::Row:
      return row.layout->geometry();
    case Part::Key:
      return row.key->geometry();
    case Part::Spacer:
      return row.gap->geometry();
    case Part::Value:
      return row.value ? row.value->geometry()
                       : (row.valueWidget ? row.valueWidget->geometry() : QRect());
  }
  return {};
}

double FieldRowsWidget::keySpacing() const {
  return keySpacing_;
}

QWidget* FieldRowsWidget::valueWidget(size_t row) const {
  return rows_[row]->valueWidget;
}

// ---- accessibility ----

namespace {

QAccessibleInterface* cached(std::vector<QAccessible::Id>& ids, size_t index,
                             const std::function<QAccessibleInterface*()>& make) {
  if (ids.size() <= index) ids.resize(index + 1, 0);
  if (ids[index] == 0) ids[index] = QAccessible::registerAccessibleInterface(make());
  return QAccessible::accessibleInterface(ids[index]);
}

void deleteAll(const std::vector<QAccessible::Id>& ids) {
  for (QAccessible::Id id : ids) {
    if (id) QAccessible::deleteAccessibleInterface(id);
  }
}

int indexAmongChildren(const QAccessibleInterface* parent, const QAccessibleInterface* child) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i) == child) return i;
  }
  return -1;
}

QAccessibleInterface* childContaining(const QAccessibleInterface* parent, int x, int y) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* c = parent->child(i);
    if (c && c->rect().contains(x, y)) return c;
  }
  return nullptr;
}

QRect onScreen(const QWidget* w, const QRect& r) {
  return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// What the row's children and the row itself share: the rows they belong to.
class RowsPart : public QAccessibleInterface {
 public:
  RowsPart(FieldRowsWidget* rows, size_t row) : rows_(rows), row_(row) {}
  bool isValid() const override { return rows_ && row_ < rows_->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return rows_ ? rows_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::State state() const override { return {}; }

 protected:
  QPointer<FieldRowsWidget> rows_;
  size_t row_;
};

// A key or a value painted by the rows: static text, as a label is.
class TextPart : public RowsPart {
 public:
  TextPart(FieldRowsWidget* rows, size_t row, bool key, QAccessibleInterface* parent)
      : RowsPart(rows, row), key_(key), parent_(QAccessible::uniqueId(parent)) {}
  QAccessibleInterface* parent() const override {
    return QAccessible::accessibleInterface(parent_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return rows_->partText(part());
  }
  QRect rect() const override {
    if (!isValid()) return {};
    return onScreen(rows_, rows_->partRect(part()));
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    return s;
  }

 private:
  int part() const {
    return FieldRowsWidget::partOf(
        row_, key_ ? FieldRowsWidget::Part::Key : FieldRowsWidget::Part::Value);
  }
  bool key_;
  QAccessible::Id parent_;
};

// A row: its key, then its value.
class RowPart : public RowsPart {
 public:
  using RowsPart::RowsPart;
  ~RowPart() override { deleteAll(children_); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(rows_.data());
  }
  int childCount() const override { return isValid() ? 2 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0 || index > 1) return nullptr;
    if (index == 1) {
      if (QWidget* w = rows_->valueWidget(row_)) return QAccessible::queryAccessibleInterface(w);
    }
    auto* self = const_cast<RowPart*>(this);
    return cached(children_, static_cast<size_t>(index), [&]() -> QAccessibleInterface* {
      return new TextPart(rows_, row_, index == 0, self);
    });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return indexAmongChildren(this, child);
  }
  QAccessibleInterface* childAt(int x, int y) const override { return childContaining(this, x, y); }
  QString text(QAccessible::Text) const override { return {}; }
  QRect rect() const override {
    if (!isValid()) return {};
    return onScreen(rows_,
                    rows_->partRect(FieldRowsWidget::partOf(row_, FieldRowsWidget::Part::Row)));
  }
  QAccessible::Role role() const override { return QAccessible::Client; }

 private:
  mutable std::vector<QAccessible::Id> children_;
};

// A value with a widget of its own: static text, as a label is, inside its row. Qt's own
// interface for the widget would name the rows as its parent, which do not count it among their
// children.
class ValueWidgetPart : public QAccessibleWidget {
 public:
  ValueWidgetPart(QWidget* value, FieldRowsWidget* rows, size_t row)
      : QAccessibleWidget(value, QAccessible::StaticText), rows_(rows), row_(row) {}
  QAccessibleInterface* parent() const override {
    QAccessibleInterface* rows =
        rows_ ? QAccessible::queryAccessibleInterface(rows_.data()) : nullptr;
    return rows ? rows->child(static_cast<int>(row_)) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    auto* label = qobject_cast<const QLabel*>(widget());
    return label ? label->text() : QString();
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }

 private:
  QPointer<FieldRowsWidget> rows_;
  size_t row_;
};

class FieldRowsAccessible : public QAccessibleWidget {
 public:
  explicit FieldRowsAccessible(FieldRowsWidget* rows)
      : QAccessibleWidget(rows, QAccessible::Client) {}
  ~FieldRowsAccessible() override { deleteAll(rows_); }
  int childCount() const override { return static_cast<int>(widgetRows()->rowCount()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return cached(rows_, static_cast<size_t>(index), [&]() -> QAccessibleInterface* {
      return new RowPart(widgetRows(), static_cast<size_t>(index));
    });
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return indexAmongChildren(this, child);
  }
  QAccessibleInterface* childAt(int x, int y) const override { return childContaining(this, x, y); }

 private:
  FieldRowsWidget* widgetRows() const { return static_cast<FieldRowsWidget*>(widget()); }
  mutable std::vector<QAccessible::Id> rows_;
};

void adoptValueAccessibility(QWidget* value, FieldRowsWidget* rows, size_t row) {
  // Qt's label factory answers before ours, so the interface is put in place by hand: the one
  // asking finds (or makes) goes.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(value);
  if (dynamic_cast<ValueWidgetPart*>(made)) return;
  if (made) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  QAccessible::registerAccessibleInterface(new ValueWidgetPart(value, rows, row));
}

QAccessibleInterface* fieldRowsFactory(const QString&, QObject* object) {
  if (auto* rows = dynamic_cast<FieldRowsWidget*>(object)) return new FieldRowsAccessible(rows);
  return nullptr;
}

}  // namespace

void installFieldRowsAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(fieldRowsFactory);
}

}  // namespace korvane::platform::detail
