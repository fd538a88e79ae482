#include "src/workspace/results.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/json_truth.h"
#include "src/kit/palette.h"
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

// The widgets one card's delete confirmation switches.
struct Confirmation {
  UiHandle label = kNoHandle, yes = kNoHandle, cancel = kNoHandle;
  void setHidden(bool hidden) const {
    ui_widget_set_hidden(label, hidden);
    ui_widget_set_hidden(yes, hidden);
    ui_widget_set_hidden(cancel, hidden);
    // An open question keeps its card when the list is scrolled far away.
    ui_widget_set_kept(label, !hidden);
  }
};

// What a card's "Yes, delete" acts on, fixed when the card is built.
struct DeleteTarget {
  Rgb muted;
  std::string database, collection, filter;
  // Shared with the card's Edit: a document of megabytes is held once.
  std::shared_ptr<const std::string> documentText;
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
  std::optional<std::string> filter = idFilterFromJson(*t.documentText);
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

// A find reply and what its cards share: the query state as it was when the list was built.
struct ResultsContext {
  std::string reply;
  std::string database, collection, filter;
  int connectionEpoch = 0;
};

// One document of a reply: where its text is, and roughly how tall its card will be.
struct Element {
  size_t begin = 0, end = 0;
  double height = 0;
};

// The elements of `text` when it is a JSON array, found and checked in one pass: the brackets and
// commas between them here, each element by the JSON checker. None when it is not one. A card's
// height is guessed from its text alone: the action row plus a line per field (the _id row is
// not shown) and one more for about every 90 characters of a long value.
std::optional<std::vector<Element>> arrayElements(const std::string& text) {
  constexpr double kInsets = 24, kActions = 26, kLine = 15, kCharsPerLine = 90;
  constexpr const char* kSpace = " \t\n\r";
  size_t i = text.find_first_not_of(kSpace);
  if (i == std::string::npos || text[i] != '[') return std::nullopt;
  std::vector<Element> out;
  JsonChecker checker;
  const size_t n = text.size();
  size_t start = std::string::npos, end = 0, fieldStart = 0;
  double lines = 0;
  int depth = 0;
  bool afterComma = false;
  for (++i; i < n; ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (depth == 0 && (c == ',' || c == ']')) {
      if (start == std::string::npos) {
        // Only "[]" (with spacing) has no element before its bracket.
        if (c == ',' || afterComma) return std::nullopt;
      } else {
        std::string_view element(text.data() + start, end - start);
        if (!checker.check(element, text.capacity() - start)) return std::nullopt;
        out.push_back({start, end, kInsets + kActions + std::max(lines - 1, 0.0) * kLine});
      }
      start = std::string::npos;
      afterComma = c == ',';
      if (c == ']') break;
      continue;
    }
    if (start == std::string::npos) {
      start = i;
      fieldStart = i + 1;
      lines = 0;
    }
    if (c == '"') {
      i = jsonStringEnd(text, i + 1);
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) lines += std::ceil((i - fieldStart) / kCharsPerLine);
    } else if (c == ',' && depth == 1) {
      lines += std::ceil((i - fieldStart) / kCharsPerLine);
      fieldStart = i + 1;
    }
    end = i + 1;
  }
  // Closed, and nothing but spacing after.
  if (i >= n || text.find_first_not_of(kSpace, i + 1) != std::string::npos) return std::nullopt;
  return out;
}

// Adds one document's card to `card`: its action row and a row per field.
void fillDocumentCard(UiHandle cardStack, const std::shared_ptr<const ResultsContext>& context,
                      size_t begin, size_t end) {
  auto& s = app();
  const char* first = context->reply.data();
  std::string_view element(first + begin, end - begin);
  // A document of megabytes as the find writes it is taken as it stands: its round trip
  // through the JSON reader and writer would hold the window for most of a second.
  auto text = std::make_shared<const std::string>(
      isWrittenCompact(element)
          ? std::string(element)
          : Json::parse(element).dump(-1, ' ', false, Json::error_handler_t::replace));
  std::string label = documentLabel(*text);
  std::vector<FieldPair> pairs = splitTopLevelFields(*text);

  UiHandle labelText = monoMutedText(label, 10);
  UiHandle edit = ui_button_create("Edit", [text] { editDocument(*text); });
  ui_button_set_bordered(edit, false);
  ui_button_set_text_color(edit, kAccent.r, kAccent.g, kAccent.b, 1);

  auto confirm = std::make_shared<Confirmation>();
  confirm->label = mutedText("Delete this document?", 11);
  ui_widget_set_hidden(confirm->label, true);
  DeleteTarget target{
      s.palette.mutedText, context->database,       context->collection, context->filter, text,
      confirm->label,      context->connectionEpoch};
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
    // The key beside the first line of a value that wraps over many.
    ui_hstack_align_top(row);
    ui_widget_add_child(row, secondaryText(pair.key, 12));
    ui_widget_add_child(row, ui_spacer_create());
    ui_widget_add_child(row, monoText(pair.value, 12));
    ui_widget_add_child(cardStack, row);
  }
}

// A document's card: its surface, filled when it is shown (the results list makes cards only
// near the view, so a list of thousands of documents holds a screenful of cards).
UiHandle makeDocumentCard(const std::shared_ptr<const ResultsContext>& context,
                          const Element& element) {
  auto& s = app();
  UiHandle cardStack = ui_lazy_vstack_create(
      0, element.height, [context, begin = element.begin, end = element.end](UiHandle stack) {
        fillDocumentCard(stack, context, begin, end);
      });
  const Rgb& surface = s.palette.surface;
  ui_widget_set_background(cardStack, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(cardStack, 10);
  ui_widget_set_edge_insets(cardStack, 12, 16, 12, 16);
  ui_widget_set_flag_b(cardStack);
  return cardStack;
}

}  // namespace

void editDocument(const std::string& documentText) {
  openDocumentEditor(documentText);
}

void renderResults(std::string reply) {
  auto& s = app();
  closeDocumentEditor();
  ui_widget_clear_children(s.resultsList);

  size_t first = reply.find_first_not_of(" \t\n\r");
  if (first == std::string::npos || reply[first] != '[') {
    Json parsed = Json::parse(reply, nullptr, false);
    if (parsed.is_object()) {
      auto it = parsed.find("error");
      if (it != parsed.end() && truthy(*it)) {
        std::string message = it->is_string() ? it->get<std::string>() : it->dump();
        addMessageCard("Error: " + message);
        return;
      }
    }
    // Not JSON, or never produced by the find; shown rather than guessed at.
    addMessageCard("Failed to parse response");
    return;
  }
  // Checked without building the documents: each card parses its own document when shown.
  std::optional<std::vector<Element>> found = arrayElements(reply);
  if (!found) {
    addMessageCard("Failed to parse response");
    return;
  }
  auto elements = std::make_shared<const std::vector<Element>>(std::move(*found));
  auto context = std::make_shared<ResultsContext>(
      ResultsContext{std::move(reply), s.currentDatabase, s.currentCollection, s.currentFilter,
                     s.connectionEpoch});
  size_t n = elements->size();
  UiHandle header = ui_hstack_create(8);
  ui_widget_add_child(header, headingText(s.currentDatabase + "." + s.currentCollection, 14, true));
  ui_widget_add_child(header, ui_spacer_create());
  ui_widget_add_child(header, countLabel(n));
  ui_widget_add_child(s.resultsList, header);
  if (n == 0) {
    addMessageCard("No documents match the query.");
    return;
  }
  ui_vstack_add_virtual_children(
      s.resultsList, n, [&](size_t i) { return (*elements)[i].height; },
      [context, elements](size_t i) { return makeDocumentCard(context, (*elements)[i]); });
}

}  // namespace korvane
