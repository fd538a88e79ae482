/*
 * Exercises the pop-up state behind Overlays and the free function that places a pop-up. Show,
 * select and hide calls change a record that the tests read back through state(), and placement is
 * checked on plain numbers.
 */
#include "editor/view_model/overlays.h"

#include <gtest/gtest.h>

namespace korvane::editor {
namespace {

// Each item holds its own index, so casting the selected item back to int tells which entry was
// picked.
OverlayList listOf(int n) {
  auto list = std::make_shared<std::vector<std::any>>();
  for (int i = 0; i < n; ++i) list->emplace_back(i);
  return list;
}

TEST(OverlaysTest, AutocompleteSelectionIsClampedWithoutWrapping) {
  Overlays o;
  o.selectNextAutocomplete();
  EXPECT_EQ(o.getSelectedCompletion(), nullptr);
  EXPECT_FALSE(o.state()->autocomplete);

  o.showAutocomplete(listOf(3), {});
  const struct {
    void (*op)(Overlays&);
    std::int64_t expected;
  } steps[] = {
      {[](Overlays& x) { x.selectAutocomplete(-5); }, 0},
      {[](Overlays& x) { x.selectAutocomplete(7); }, 2},
      {[](Overlays& x) { x.selectNextAutocomplete(); }, 2},
      {[](Overlays& x) { x.selectAutocomplete(0); }, 0},
      {[](Overlays& x) { x.selectPrevAutocomplete(); }, 0},
      {[](Overlays& x) { x.selectNextAutocomplete(); }, 1},
  };
  for (const auto& s : steps) {
    s.op(o);
    EXPECT_EQ(o.state()->autocomplete->selectedIndex, s.expected);
  }
  EXPECT_EQ(std::any_cast<int>(*o.getSelectedCompletion()), 1);
  o.showAutocomplete(listOf(2), {});
  EXPECT_EQ(o.state()->autocomplete->selectedIndex, 0);

  // With no items the last index is 0 - 1 = -1, and stepping down lands there, while a direct
  // select stays at 0. The lookup must answer -1 with nullptr.
  o.showAutocomplete(listOf(0), {});
  o.selectAutocomplete(4);
  EXPECT_EQ(o.state()->autocomplete->selectedIndex, 0);
  o.selectNextAutocomplete();
  EXPECT_EQ(o.state()->autocomplete->selectedIndex, -1);
  EXPECT_EQ(o.getSelectedCompletion(), nullptr);
}

TEST(OverlaysTest, PopUpsAreIndependentAndHideAllInstallsANewRecord) {
  Overlays o;
  o.showAutocomplete(listOf(1), {1, 2});
  o.showHover("doc", {3, 4});
  const auto earlier = o.state();
  EXPECT_TRUE(earlier->autocomplete);
  // Hiding one pop-up edits the current record in place, so the pointer taken before sees hover
  // vanish. hideAll swaps in a new record instead and leaves the old one as it was.
  o.hideHover();
  EXPECT_TRUE(earlier->autocomplete);
  EXPECT_FALSE(earlier->hover);
  o.showParameterHints(listOf(2), 1, 9, {});
  o.showDiagnostics(listOf(1), {});
  o.hideAll();
  EXPECT_TRUE(earlier->autocomplete);
  EXPECT_TRUE(earlier->parameterHints);
  const auto now = o.state();
  EXPECT_NE(now, earlier);
  EXPECT_FALSE(now->autocomplete || now->hover || now->parameterHints || now->diagnosticsPopup);
  o.hideAll();
  EXPECT_NE(o.state(), now);
}

TEST(OverlaysTest, PopupPositionStaysInsideTheViewport) {
  EXPECT_EQ(computePopupPosition({10, 10}, 90, 50, 100, 100), (PopupPoint{10, 10}));
  // 50 + 60 passes the right edge at 100, so x moves back to 100 - 60 = 40.
  EXPECT_EQ(computePopupPosition({50, 10}, 60, 50, 100, 100), (PopupPoint{40, 10}));
  EXPECT_EQ(computePopupPosition({50, 10}, 160, 50, 100, 100), (PopupPoint{0, 10}));
  // 80 + 50 passes the bottom, so the pop-up goes above its anchor, at 80 - 50 = 30; a negative
  // result becomes 0.
  EXPECT_EQ(computePopupPosition({10, 80}, 20, 50, 100, 100), (PopupPoint{10, 30}));
  EXPECT_EQ(computePopupPosition({10, 30}, 20, 80, 100, 100), (PopupPoint{10, 0}));
}

}  // namespace
}  // namespace korvane::editor
