// Screenshots of the connections, workspace and About screens in both modes, written as PNG files
// (to $KORVANE_SCREENSHOT_DIR when set) for a person to look at, with the few pixel facts a test
// can check: the header gradient runs from the accent to the light accent, and the About link sits
// centred under the content.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "src/connections/connection_form.h"
#include "src/connections/saved_connections.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "tests/src/app_test_support.h"
#include "tests/src/image_test_support.h"

namespace korvane {
namespace {

using namespace platform;

// Each test starts the application once in dark and once in light mode, brings up its screens,
// grabs the window into PNG files and reads most of them back to sample pixels. The inspector's
// widget geometry says where to sample, so the checks need a grab with one image pixel per unit of
// geometry. Most expected colours come from the palette in the application state, which belongs to
// the mode just started. After a change of screen, events are processed before the grab, so the
// picture shows the new state.
std::string screenshotDir() {
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  return dir && *dir ? std::string(dir) + "/" : ::testing::TempDir();
}

class ScreenshotTest : public testing::AppTest {
 protected:
  // Depth first with the root included, so the first of several equal labels wins. The whole text
  // must match; kNoHandle means that no widget under the root has it.
  static UiHandle findByText(UiHandle root, const std::string& label) {
    if (ui_inspect_text(root) == label) return root;
    for (UiHandle c : ui_inspect_children(root)) {
      if (UiHandle h = findByText(c, label); h != kNoHandle) return h;
    }
    return kNoHandle;
  }
  // Climbs the parents from h until it meets root or runs out, so a widget counts as inside itself
  // and kNoHandle is inside nothing.
  static bool isInside(UiHandle h, UiHandle root) {
    for (; h != kNoHandle; h = ui_inspect_parent(h)) {
      if (h == root) return true;
    }
    return false;
  }
};

TEST_F(ScreenshotTest, ConnectionsAndAboutScreensInBothModes) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    std::string mode = dark ? "dark" : "light";

    std::string connections = screenshotDir() + "connections-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, connections));
    QImage image(QString::fromStdString(connections));
    ASSERT_FALSE(image.isNull());
    UiRect header = ui_inspect_geometry(s.connectionsHeader);
    // Both samples lie on the fourth pixel from their edge: in a header at x 0 and 1000 wide,
    // columns 3 and 996. That is close enough to the ends to read the gradient's end colours.
    QColor left = image.pixelColor(header.x + 3, header.y + 3);
    QColor right = image.pixelColor(header.x + header.width - 4, header.y + 3);
    EXPECT_NEAR(left.redF(), 1, 0.02);
    // Green must be 0.594 to 0.654 on the left and 0.719 to 0.779 on the right. The ranges don't
    // meet, so a header in one flat colour fails.
    EXPECT_NEAR(left.greenF(), 0.624, 0.03);
    EXPECT_NEAR(right.greenF(), 0.749, 0.03);
    EXPECT_NEAR(right.blueF(), 0.412, 0.03);

    // Below the content the screen shows the palette's background.
    QColor below = image.pixelColor(20, 700);
    EXPECT_NEAR(below.redF(), s.palette.background.r, 0.01);
    EXPECT_NEAR(below.greenF(), s.palette.background.g, 0.01);
    EXPECT_NEAR(below.blueF(), s.palette.background.b, 0.01);

    UiRect link = ui_inspect_geometry(s.connectionsAboutLink);
    UiRect content = ui_inspect_geometry(s.connectionsContent);
    EXPECT_NEAR(link.x + link.width / 2.0, content.x + content.width / 2.0, 2);
    // A link with no width could be centred too, so the check above proves little without this
    // one.
    EXPECT_GT(link.width, 0);

    showScreen(kWorkspaceScreenNumber);
    ui_inspect_process_events();
    // Not read back, so a failed grab is reported without ending the test; the grabs that are
    // loaded afterwards use ASSERT.
    EXPECT_TRUE(ui_inspect_grab_png(window_, screenshotDir() + "workspace-" + mode + ".png"));

    showScreen(kAboutScreenNumber);
    ui_inspect_process_events();
    std::string about = screenshotDir() + "about-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, about));
    QImage aboutImage(QString::fromStdString(about));
    UiRect card = ui_inspect_geometry(s.aboutInfoCard);
    // Three pixels under the middle of the card's top edge, a spot that must stay free of text for
    // the surface colour to show.
    QColor surface = aboutImage.pixelColor(card.x + card.width / 2, card.y + 3);
    EXPECT_NEAR(surface.redF(), s.palette.surface.r, 0.02);
    EXPECT_NEAR(surface.blueF(), s.palette.surface.b, 0.02);
  }
}

// What a grabbed control shows: its face beside the text, the nearest its strokes come to a
// colour, and its outline on the left edge.
struct ControlLook {
  QImage image;
  UiRect box;
  // Eight pixels in from the right edge at half height: column 102 for a box at x 10 and 100 wide.
  // Text that reached that far would be sampled instead of the face.
  QColor face() const { return image.pixelColor(box.x + box.width - 8, box.y + box.height / 2); }
  // Searches the left half, three pixels in from the edges so that the outline can't pass for
  // text. A small result means at least one pixel comes near the colour, not that all the text has
  // it.
  double strokes(const Rgb& c) const {
    return korvane::testing::closestInBox(image,
                                          {box.x + 3, box.y + 3, box.width / 2, box.height - 6}, c);
  }
  // A strip two pixels wide and four high around the middle of the left edge, away from the
  // corners.
  double outline(const Rgb& c) const {
    return korvane::testing::closestInBox(image, {box.x, box.y + box.height / 2 - 2, 2, 4}, c);
  }
};

TEST_F(ScreenshotTest, FieldsAndButtonsFollowTheModesColours) {
  using korvane::testing::colorDistance;
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    start(dark);
    const auto& s = app();
    const Palette& p = s.palette;
    // Dark mode: the palette's colours. Light mode: the style's light look, as it always was.
    const Rgb face = dark ? p.background : Rgb{1, 1, 1};
    const Rgb text = dark ? p.text : Rgb{0, 0, 0};
    const Rgb placeholder = dark ? p.mutedText : Rgb{0.5, 0.5, 0.5};
    const Rgb border = dark ? p.border : Rgb{0.67, 0.67, 0.67};
    // In dark mode a button's face has the palette colour that outlines the fields.
    const Rgb buttonFace = dark ? p.border : Rgb{0.94, 0.94, 0.94};
    const Rgb buttonText = dark ? p.text : Rgb{0, 0, 0};
    std::string mode = dark ? "dark" : "light";

    // One saved connection, so the list shows a card with its Connect button.
    if (getConnections().empty()) {
      // Skipped when the store already holds a connection, so the second mode doesn't add another
      // card.
      createConnection(
          ConnectionInput{.name = std::string("Local"),
                          .host = std::string("localhost"),
                          .port = 27017.0,
                          .connectionString = std::string("mongodb://localhost:27017")});
    }
    // The connection went straight into the store after the screens were built, so the list has to
    // be loaded and drawn again to show it.
    loadConnections();
    renderConnections();
    ui_inspect_process_events();
    std::vector<UiHandle> buttons;
    for (const char* label : {"Connect", "+ New Connection"}) {
      UiHandle b = findByText(s.connectionsList, label);
      ASSERT_NE(b, kNoHandle) << label;
      buttons.push_back(b);
    }
    std::string path = screenshotDir() + "controls-connections-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, path));
    QImage list = korvane::testing::loadPng(path);
    // An ASSERT in here leaves the lambda alone: the test goes on with its next control after a
    // failure.
    auto checkButton = [&](const QImage& image, UiHandle b) {
      SCOPED_TRACE(ui_inspect_text(b));
      ASSERT_TRUE(ui_inspect_bordered(b));
      ControlLook look{image, ui_inspect_geometry(b)};
      EXPECT_LT(colorDistance(look.face(), buttonFace), 0.08);
      // The label in the button's text colour (an accent label keeps its accent).
      Rgb label = buttonText;
      // The inspector gives a colour just for a label that has its own; otherwise the mode's
      // button text colour stands.
      if (auto c = ui_inspect_text_color(b)) label = {c->r, c->g, c->b};
      EXPECT_LT(look.strokes(label), 0.12);
    };
    for (UiHandle b : buttons) checkButton(list, b);

    showConnectionForm();
    ui_inspect_process_events();
    UiHandle save = findByText(s.connectionFormPanel, "Save Connection");
    ASSERT_NE(save, kNoHandle);
    std::vector<UiHandle> formFields;
    for (UiHandle h : ui_inspect_live_handles()) {
      // Live handles take in fields outside the form as well, so both visibility and the form's
      // panel narrow them down.
      if (ui_inspect_kind(h) == UiKind::TextField && ui_inspect_visible(h) &&
          isInside(h, s.connectionFormPanel)) {
        formFields.push_back(h);
      }
    }
    // The indexes below rely on the order in which the handles are listed: 0 is Name, and 1 is a
    // field left empty to show its placeholder.
    ASSERT_EQ(formFields.size(), 6u);
    EXPECT_TRUE(ui_widget_has_focus(formFields[0])) << "the form opens with the keyboard in Name";
    ui_textfield_set_string(formFields[0], "Name");
    // Drawn without the keyboard's outline.
    ui_widget_focus(save);
    ui_inspect_process_events();
    path = screenshotDir() + "controls-form-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, path));
    QImage form = korvane::testing::loadPng(path);
    checkButton(form, save);
    ControlLook typed{form, ui_inspect_geometry(formFields[0])};
    // A face is flat colour, so 0.03 will do. Thin strokes blend into the face at their edges and
    // may not reach the full colour, hence the wider 0.12.
    EXPECT_LT(colorDistance(typed.face(), face), 0.03);
    EXPECT_LT(typed.strokes(text), 0.12);
    EXPECT_LT(typed.outline(border), 0.08);
    ControlLook empty{form, ui_inspect_geometry(formFields[1])};
    EXPECT_LT(colorDistance(empty.face(), face), 0.03);
    EXPECT_LT(empty.strokes(placeholder), 0.12);

    showScreen(kWorkspaceScreenNumber);
    ui_textfield_set_string(s.databaseField, "shop");
    ui_inspect_process_events();
    path = screenshotDir() + "controls-workspace-" + mode + ".png";
    ASSERT_TRUE(ui_inspect_grab_png(window_, path));
    QImage workspace = korvane::testing::loadPng(path);
    checkButton(workspace, s.runQueryButton);
    ControlLook database{workspace, ui_inspect_geometry(s.databaseField)};
    EXPECT_LT(colorDistance(database.face(), face), 0.03);
    EXPECT_LT(database.strokes(text), 0.12);
    EXPECT_LT(database.outline(border), 0.08);
    // Nothing was typed here, so the strokes to find are the placeholder's.
    ControlLook filter{workspace, ui_inspect_geometry(s.filterField)};
    EXPECT_LT(filter.strokes(placeholder), 0.12);
  }
}

}  // namespace
}  // namespace korvane
