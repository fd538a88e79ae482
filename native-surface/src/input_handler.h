// The view's window input: keys to selectors, typed characters, mouse, wheel, focus, size,
// painting and the context menu, all turned into operations on the view.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/surface/surface_api.h"

namespace korvane::editor::surface {

struct EditorView;

// The selector a key performs, or none when the key is not mapped.
std::optional<std::string_view> key_to_selector(platform::surface::SurfaceKey key,
                                                platform::surface::KeyModifiers modifiers);

// Whether a typed code point is inserted: scalar values from 32 on, without DEL and the C1
// controls.
bool is_insertable_character(char32_t codePoint);

// Context-menu entries: "Cut" 1, "Copy" 2, "Paste" 3, a separator, "Select All" 4.
const std::vector<platform::surface::MenuItem>& context_menu_items();

std::unique_ptr<platform::surface::InputSink> make_input_handler(EditorView& view);

}  // namespace korvane::editor::surface
