#include "src/workspace/results.h"
#include "src/kit/palette.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/document_json.h"
#include "src/workspace/document_scan.h"

namespace korvane {

using namespace platform;
using Json = nlohmann::ordered_json;

namespace {

void addMessageCard(const std::string& message) {
  UiHandle text = mutedText(message, 13);
  ui_widget_add_child(app().resultsList, card({text}, 4));
}

// JavaScript-like truthiness of the reply's error member.
bool truthy(const Json& v) {
  if (v.is_null() || v.is_discarded()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    double d = v.get<double>();
    return d == d && d != 0;
  }
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return true;
}

// The widgets one card's delete confirmation switches.
struct Confirmation {
  UiHandle label = kNoHandle, yes = kNoHandle, cancel = kNoHandle;
  void setHidden(bool hidden) const {
    ui_widget_set_hidden(label, hidden);
    ui_widget_set_hidden(yes, hidden);
    ui_widget_set_hidden(cancel, hidden);
  }
};

// What a card's "Yes, delete" acts on, fixed when the card is built.
struct DeleteTarget {
  Rgb muted;
  std::string database, collection, filter;
  std::string documentText;
  UiHandle label = kNoHandle;
  int connectionEpoch = 0;
};

void failDelete(const DeleteTarget& t, const std::string& status) {
  // The card must not stay at "Deleting...".
  ui_text_set_string(t.label, "Delete failed");
  setStatus(status, true);
}

void deleteDocumentConfirmed(const DeleteTarget& t) {
  ui_text_set_string(t.label, "Deleting...");
  ui_text_set_color(t.label, t.muted.r, t.muted.g, t.muted.b, 1);
  if (t.connectionEpoch != app().connectionEpoch) {
    failDelete(t, "Delete failed: these results belong to an earlier connection");
    return;
  }
  std::optional<std::string> filter = idFilterFromJson(t.documentText);
  if (!filter) {
    failDelete(t, "Delete failed: the document has no usable _id");
    return;
  }
  WriteResult result = deleteDocument(t.database, t.collection, *filter);
  if (result.failed) {
    // Already on the status line with its reason; the card says so too.
    ui_text_set_string(t.label, "Delete failed");
    return;
  }
  if (result.count > 0) {
    setStatus("Document deleted", false);
  } else {
    setStatus("Delete failed", true);
  }
  renderResults(findDocuments(t.database, t.collection, t.filter));
}

UiHandle countLabel(size_t n) {
  const auto& s = app();
  std::string text = std::to_string(n) + " document" + (n == 1 ? "" : "s");
  UiHandle label = ui_text_create(text);
  ui_widget_set_font_size(label, 13);
  ui_text_set_font_family(label, s.uiFontFamily);
  ui_widget_set_font_weight(label, 13, 0.5);
  const Rgb& c = s.palette.secondaryText;
  ui_text_set_color(label, c.r, c.g, c.b, 1);
  return label;
}

void addDocumentCard(const std::string& text) {
  auto& s = app();
  std::string label = documentLabel(text);
  std::vector<FieldPair> pairs = splitTopLevelFields(text);

  UiHandle cardStack = ui_vstack_create(0);
  const Rgb& surface = s.palette.surface;
  ui_widget_set_background(cardStack, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(cardStack, 10);
  ui_widget_set_edge_insets(cardStack, 12, 16, 12, 16);

  UiHandle labelText = monoMutedText(label, 10);
  UiHandle edit = ui_button_create("Edit", [text] { editDocument(text); });
  ui_button_set_bordered(edit, false);
  ui_button_set_text_color(edit, kAccent.r, kAccent.g, kAccent.b, 1);

  auto confirm = std::make_shared<Confirmation>();
  confirm->label = mutedText("Delete this document?", 11);
  ui_widget_set_hidden(confirm->label, true);
  DeleteTarget target{
      s.palette.mutedText, s.currentDatabase, s.currentCollection, s.currentFilter, text,
      confirm->label,      s.connectionEpoch};
  confirm->yes = dangerButton("Yes, delete", [target] { deleteDocumentConfirmed(target); });
  ui_widget_set_hidden(confirm->yes, true);
  confirm->cancel = plainButton("Cancel", [confirm] { confirm->setHidden(true); });
  ui_widget_set_hidden(confirm->cancel, true);
  UiHandle del = dangerButton("Delete", [confirm] { confirm->setHidden(false); });

  UiHandle actions = ui_hstack_create(6);
  for (UiHandle child :
       {labelText, ui_spacer_create(), confirm->label, confirm->yes, confirm->cancel, edit, del}) {
    ui_widget_add_child(actions, child);
  }
  ui_widget_add_child(cardStack, actions);

  for (const auto& pair : pairs) {
    if (pair.key == "_id") continue;
    UiHandle row = ui_hstack_create(8);
    ui_widget_add_child(row, secondaryText(pair.key, 12));
    ui_widget_add_child(row, ui_spacer_create());
    ui_widget_add_child(row, monoText(pair.value, 12));
    ui_widget_add_child(cardStack, row);
  }
  ui_widget_add_child(s.resultsList, cardStack);
  ui_widget_set_flag_b(cardStack);
}

}  // namespace

void editDocument(const std::string& documentText) {
  openDocumentEditor(documentText);
}

void renderResults(const std::string& reply) {
  auto& s = app();
  closeDocumentEditor();
  ui_widget_clear_children(s.resultsList);

  Json parsed = Json::parse(reply, nullptr, false);
  if (parsed.is_discarded()) {
    addMessageCard("Failed to parse response");
    return;
  }
  if (parsed.is_object()) {
    auto it = parsed.find("error");
    if (it != parsed.end() && truthy(*it)) {
      std::string message = it->is_string() ? it->get<std::string>() : it->dump();
      addMessageCard("Error: " + message);
      return;
    }
  }
  if (!parsed.is_array()) {
    // Never produced by the find; shown rather than guessed at.
    addMessageCard("Failed to parse response");
    return;
  }

  size_t n = parsed.size();
  UiHandle header = ui_hstack_create(8);
  ui_widget_add_child(header, headingText(s.currentDatabase + "." + s.currentCollection, 14, true));
  ui_widget_add_child(header, ui_spacer_create());
  ui_widget_add_child(header, countLabel(n));
  ui_widget_add_child(s.resultsList, header);
  if (n == 0) {
    addMessageCard("No documents match the query.");
    return;
  }
  for (const auto& element : parsed) {
    addDocumentCard(element.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

}  // namespace korvane
