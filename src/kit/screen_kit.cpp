/*
 * Builds the labels, cards and buttons that screens share. The text builders gather font, size,
 * weight and colour into a style, and one helper makes the label and applies it, so the roles
 * differ only in their style. Palette colours and font names are read from the app state at the
 * time of the call, so applyTheme has to run first; nothing here recolours a widget already built.
 */
#include "src/kit/screen_kit.h"
#include "src/kit/palette.h"

#include "platform/ui/ui.h"

namespace korvane {

using namespace platform;

namespace {

UiTextStyle textStyle(const std::string& family, double size, double weight, const Rgb& color,
                      double alpha = 1) {
  return {family, size, weight, color.r, color.g, color.b, alpha};
}

UiHandle styledText(const std::string& text, const UiTextStyle& style) {
  UiHandle label = ui_text_create(text);
  ui_widget_set_font_size(label, style.size);
  ui_text_set_font_family(label, style.family);
  // Any negative weight means none was asked for, and the call is skipped; 0 is a real weight and
  // is set. The size goes in again because this call takes both.
  if (style.weight >= 0) ui_widget_set_font_weight(label, style.size, style.weight);
  ui_text_set_color(label, style.r, style.g, style.b, style.a);
  return label;
}

}  // namespace

UiTextStyle secondaryTextStyle(double size) {
  const auto& s = app();
  return textStyle(s.uiFontFamily, size, -1, s.palette.secondaryText);
}

UiTextStyle monoTextStyle(double size) {
  const auto& s = app();
  return textStyle(s.monoFontFamily, size, -1, s.palette.text);
}

UiHandle uiFontText(const std::string& text, double size, double weight, const Rgb& color,
                    double alpha) {
  return styledText(text, textStyle(app().uiFontFamily, size, weight, color, alpha));
}

UiHandle headingText(const std::string& text, double size, bool bold) {
  // Without bold, -1 makes styledText leave the font's own weight alone.
  return uiFontText(text, size, bold ? 0.5 : -1, app().palette.text);
}

UiHandle mutedText(const std::string& text, double size) {
  return uiFontText(text, size, -1, app().palette.mutedText);
}

UiHandle secondaryText(const std::string& text, double size) {
  return styledText(text, secondaryTextStyle(size));
}

UiHandle monoText(const std::string& text, double size) {
  return styledText(text, monoTextStyle(size));
}

UiHandle monoMutedText(const std::string& text, double size) {
  const auto& s = app();
  return styledText(text, textStyle(s.monoFontFamily, size, -1, s.palette.mutedText));
}

UiHandle card(const std::vector<UiHandle>& children, double spacing) {
  UiHandle c = ui_vstack_create(spacing);
  // Children are added in the vector's order; an empty vector gives a card with only its insets.
  for (UiHandle child : children) ui_widget_add_child(c, child);
  const Rgb& surface = app().palette.surface;
  ui_widget_set_background(c, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(c, 10);
  ui_widget_set_edge_insets(c, 14, 16, 14, 16);
  return c;
}

UiHandle accentButton(const std::string& label, std::function<void()> onClick) {
  // No border setting: the toolkit's bordered push button.
  UiHandle button = ui_button_create(label, std::move(onClick));
  // The accent is a constant shared by both modes, so this button, unlike plainButton, needs
  // nothing from the stored palette.
  ui_button_set_text_color(button, kAccent.r, kAccent.g, kAccent.b, 1);
  return button;
}

UiHandle plainButton(const std::string& label, std::function<void()> onClick) {
  UiHandle button = ui_button_create(label, std::move(onClick));
  ui_button_set_bordered(button, false);
  const Rgb& c = app().palette.secondaryText;
  ui_button_set_text_color(button, c.r, c.g, c.b, 1);
  return button;
}

UiHandle dangerButton(const std::string& label, std::function<void()> onClick) {
  UiHandle button = ui_button_create(label, std::move(onClick));
  // Borderless like plainButton, so only the text colour tells the two apart.
  ui_button_set_bordered(button, false);
  ui_button_set_text_color(button, kError.r, kError.g, kError.b, 1);
  return button;
}

}  // namespace korvane
