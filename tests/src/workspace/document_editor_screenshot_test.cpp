// The document editor panel with a real document in both modes, written as PNG files (to
// $KORVANE_SCREENSHOT_DIR when set) for a person to look at. The test checks the pixels: the
// editor's text in its theme's token colours, the line numbers in the gutter, the caret, and
// every label and button of the card inside the panel.
#include <gtest/gtest.h>

#include "editor/vexa/widget.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"
#include "tests/src/image_test_support.h"
#include "tests/src/screenshot_test_support.h"
#include "tests/src/server_app_test_support.h"

namespace korvane {
namespace {

using namespace platform;
using testing::boxShows;
using testing::screenshotDir;
using testing::textSize;

Rgb hex(unsigned v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

bool inside(const UiRect& inner, const UiRect& outer) {
  return inner.x >= outer.x - 1 && inner.y >= outer.y - 1 &&
         inner.x + inner.width <= outer.x + outer.width + 1 &&
         inner.y + inner.height <= outer.y + outer.height + 1;
}

class DocumentEditorScreenshotTest : public testing::ServerAppTest {};

TEST_F(DocumentEditorScreenshotTest, PanelWithADocumentInBothModes) {
  REQUIRE_TEST_MONGO();
  std::string db = testing::uniqueDbName("editshots");
  insert(db, "orders", testing::kScreenshotOrder);
  struct Mode {
    bool dark;
    Rgb string, otherString;  // the token colour of strings in this theme and in the other
  };
  for (Mode mode :
       {Mode{true, hex(0xce9178), hex(0xa31515)}, Mode{false, hex(0xa31515), hex(0xce9178)}}) {
    SCOPED_TRACE(mode.dark ? "dark" : "light");
    start(mode.dark);
    ASSERT_TRUE(connectMongo(testing::testMongoUri())) << app().lastConnectError;
    showScreen(kWorkspaceScreenNumber);
    runQuery(db, "orders", "{}");
    openDocumentEditor(
        R"({"_id":{"$oid":"65f0c1d2e3a4b5c6d7e8f901"},"customer":"Zoë Ångström",)"
        R"("total":9007199254740993,"paid":true,"items":[{"sku":"A-1","qty":2},{"sku":"B-7","qty":1}]})");
    editor::EditorWidget* widget = documentEditorWidget();
    ASSERT_NE(widget, nullptr);
    for (int i = 0; i < 3; ++i) {
      ui_inspect_process_events();
      widget->editor().flushEvents();
    }
    ui_inspect_process_events();
    std::string path =
        screenshotDir() + "document-editor-" + (mode.dark ? "dark" : "light") + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, path));
    QImage image = testing::loadPng(path);

    const auto& s = app();
    UiRect editorBox = ui_inspect_geometry(widget->widget);
    EXPECT_GE(editorBox.width, 400);
    EXPECT_EQ(editorBox.height, 200);
    // Text in the theme's colours, line numbers in the gutter, the caret at the first line.
    EXPECT_TRUE(boxShows(image, editorBox, mode.string, 0.1));
    EXPECT_FALSE(boxShows(image, editorBox, mode.otherString, 0.03));
    UiRect gutter{editorBox.x, editorBox.y, 40, editorBox.height};
    EXPECT_TRUE(boxShows(image, gutter, s.palette.secondaryText, 0.12));
    UiRect firstLine{editorBox.x + 30, editorBox.y, 40, 24};
    EXPECT_TRUE(boxShows(image, firstLine, kAccent, 0.12));
    EXPECT_TRUE(boxShows(image, editorBox, s.palette.surface, 0.02));

    // Nothing of the card is cut off: every label and button fits its text and the panel.
    UiRect panel = ui_inspect_geometry(s.editorPanel);
    auto card = ui_inspect_children(s.editorPanel).at(0);
    EXPECT_TRUE(inside(ui_inspect_geometry(card), panel));
    EXPECT_TRUE(inside(editorBox, ui_inspect_geometry(card)));
    for (const char* label : {"Edit Document", "65f0c1...f901", "Document JSON (without _id)",
                              "Save Changes", "Delete Document", "Back to results"}) {
      UiHandle w = kNoHandle;
      std::vector<UiHandle> todo{card};
      while (!todo.empty() && w == kNoHandle) {
        UiHandle h = todo.back();
        todo.pop_back();
        if (ui_inspect_text(h) == label) w = h;
        for (UiHandle c : ui_inspect_children(h)) todo.push_back(c);
      }
      ASSERT_NE(w, kNoHandle) << label;
      UiRect g = ui_inspect_geometry(w);
      QSize need = textSize(w);
      EXPECT_GE(g.width + 2, need.width()) << label;
      EXPECT_GE(g.height + 2, need.height()) << label;
      EXPECT_TRUE(inside(g, ui_inspect_geometry(card))) << label;
    }
  }
}

}  // namespace
}  // namespace korvane
