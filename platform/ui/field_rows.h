// Rows of a key beside a value drawn by one widget. A result card shows a row per field of its
// document; as stacks of labels that was four widgets a row, and making, showing and painting
// those widgets was most of what showing a screenful of cards cost. Here each row is a layout of
// light items placed by the same box layout as such a stack, and its texts are measured and
// painted as labels measure and paint them, so the rows look and wrap exactly as the widgets
// would. Inspection and accessibility still see each row, key and value.
#pragma once

#include <QFont>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/painted_widgets.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_types.h"

namespace korvane::platform::detail {

class StackLayout;

class FieldRowsWidget : public QWidget {
 public:
  // Rows `rowSpacing` apart; a key and its value `keySpacing` apart, on either side of the room
  // between them.
  FieldRowsWidget(double rowSpacing, double keySpacing, UiTextStyle key, UiTextStyle value);
  ~FieldRowsWidget() override;
  // A row whose value is painted here.
  void addRow(const QString& key, const QString& value);
  // A row whose value is a widget of its own, `value` (registered as `valueHandle`), made a child
  // of this one: a text of megabytes is shown by a widget that lays out only the lines in view.
  void addRow(const QString& key, TextWidget* value, UiHandle valueHandle);
  size_t rowCount() const { return rows_.size(); }

  // For inspection: each row as a handle of its own (made when first asked for), with its key, a
  // spacer and its value as the row's children.
  enum class Part { Row, Key, Spacer, Value };
  std::vector<UiHandle> rowHandles();
  std::vector<UiHandle> partChildren(int part);
  // The row holding part `part`, or (for a row) none.
  UiHandle partParent(int part);
  // The row whose value is `value`, none when it is not a value of these rows.
  UiHandle rowOfValue(const QWidget* value);
  QString partText(int part) const;
  QFont partFont(int part) const;
  // Relative to this widget.
  QRect partRect(int part) const;
  double keySpacing() const;

  // The part `kind` of row `row`.
  static int partOf(size_t row, Part kind) {
    return static_cast<int>(row * 4) + static_cast<int>(kind);
  }
  // The value's own widget, null when painted here.
  QWidget* valueWidget(size_t row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Row;
  static Part partKind(int part) { return static_cast<Part>(part % 4); }
  static size_t partRow(int part) { return static_cast<size_t>(part / 4); }
  Row& addRowLayout(const QString& key);
  // The fonts asked for, on this widget's own font; remade when it changes.
  void updateFonts();
  UiTextStyle keyStyle_, valueStyle_;
  QFont keyFont_, valueFont_;
  int keySpacing_;
  StackLayout* layout_;
  std::vector<std::unique_ptr<Row>> rows_;
  // By row: the row's, key's, spacer's and value's handles once inspected.
  std::vector<UiHandle> parts_;
};

// Answers a FieldRowsWidget's accessible interface (rows of a key and a value).
void installFieldRowsAccessibility();

}  // namespace korvane::platform::detail
