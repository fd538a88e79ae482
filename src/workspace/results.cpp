#include "src/workspace/results.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/mongo/document_json.h"
#include "platform/mongo/document_scan.h"
#include "platform/mongo/json_model.h"
#include "platform/mongo/json_text.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/json_truth.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"
#include "src/workspace/document_editor.h"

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
    setStatus("Delete failed: the document is no longer on the server", true);
  }
  renderResults(findDocuments(t.database, t.collection, t.filter));
}

UiHandle countLabel(size_t n) {
  std::string text = std::to_string(n) + " document" + (n == 1 ? "" : "s");
  return uiFontText(text, 13, 0.5, app().palette.secondaryText);
}

// One document of a reply: where its text is, and roughly how tall its card will be.
struct Element {
  size_t begin = 0, end = 0;
  double height = 0;
};

// What a document's card shows, worked out from its text.
struct CardContent {
  // Shared with the card's Edit and Delete: a document of megabytes is held once.
  std::shared_ptr<const std::string> text;
  std::string label;
  struct Field {
    std::string key;
    std::shared_ptr<const UiPreparedText> value;
  };
  // The _id is not shown.
  std::vector<Field> fields;
  // What of the document could not be read, in words; "" when all of it was.
  std::string unreadable;
};

// The text of a JSON string's contents as the scanner found them (escapes and all).
std::string jsonStringContents(std::string_view raw) {
  Json parsed = Json::parse("\"" + std::string(raw) + "\"", nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : std::string(raw);
}

// Callable on any thread.
std::shared_ptr<const CardContent> cardContent(std::string_view element) {
  auto content = std::make_shared<CardContent>();
  // A document of megabytes as the find writes it is taken as it stands: its round trip
  // through the JSON reader and writer would hold the window for most of a second.
  content->text = std::make_shared<const std::string>(
      isWrittenCompact(element) ? std::string(element)
                                : parseJsonModel(std::string(element))
                                      .dump(-1, ' ', false, Json::error_handler_t::replace));
  content->label = documentLabel(*content->text);
  for (const FieldView& field : topLevelFieldViews(*content->text)) {
    if (field.key == "_id") continue;
    if (field.key == kUnreadableKeyJson) {
      content->unreadable = jsonStringContents(field.value);
      continue;
    }
    content->fields.push_back({std::string(field.key), ui_text_prepare(field.value)});
  }
  return content;
}

// A find reply checked, with the contents of the first cards when they are large.
struct CheckedReply {
  std::string reply;
  // None when the reply is not a JSON array of documents.
  std::optional<std::vector<Element>> elements;
  // By element; null for those left to be worked out when shown.
  std::vector<std::shared_ptr<const CardContent>> contents;
};

// A reply this large is checked on a worker while the window keeps painting. The contents of its
// first cards whose documents are this large are worked out there too: a value of megabytes
// takes tens of milliseconds to read and convert for display.
constexpr size_t kReplyCheckedOnWorker = 1u << 20;
constexpr size_t kCardWorkedOutAhead = 64u << 10;
constexpr size_t kCardsWorkedOutAhead = 8;

// A find reply and what its cards share: the query state as it was when the list was built.
struct ResultsContext {
  CheckedReply checked;
  std::string database, collection, filter;
  int connectionEpoch = 0;
};

// The documents of `text` when it is a JSON array, none otherwise. A card's height is guessed
// from its text alone: the action row plus a line per field (the _id row is not shown) and one
// more for about every 90 characters of a long value.
std::optional<std::vector<Element>> arrayElements(const std::string& text) {
  constexpr double kInsets = 24, kActions = 26, kLine = 15, kCharsPerLine = 90;
  std::optional<std::vector<ArrayElement>> found = jsonArrayElements(text, kCharsPerLine);
  if (!found) return std::nullopt;
  std::vector<Element> out;
  out.reserve(found->size());
  for (const ArrayElement& e : *found) {
    out.push_back({e.begin, e.end, kInsets + kActions + std::max(e.lines - 1, 0.0) * kLine});
  }
  return out;
}

CheckedReply checkReply(std::string reply) {
  CheckedReply checked;
  checked.elements = arrayElements(reply);
  if (checked.elements) {
    const auto& elements = *checked.elements;
    checked.contents.resize(std::min(elements.size(), kCardsWorkedOutAhead));
    for (size_t i = 0; i < checked.contents.size(); ++i) {
      const Element& e = elements[i];
      if (e.end - e.begin < kCardWorkedOutAhead) continue;
      checked.contents[i] = cardContent(std::string_view(reply).substr(e.begin, e.end - e.begin));
    }
  }
  checked.reply = std::move(reply);
  return checked;
}

CheckedReply checkReplyOnWorker(std::string reply) {
  auto shared = std::make_shared<std::string>(std::move(reply));
  try {
    return waitFor(runtime_async<CheckedReply>(
        [shared]() -> Outcome<CheckedReply> { return checkReply(std::move(*shared)); }));
  } catch (const PromiseRejected&) {
    // The worker failed (out of memory, say) before the reply moved: it is checked here instead.
    return checkReply(std::move(*shared));
  }
}

// Adds one document's card to `card`: its action row and a row per field.
void fillDocumentCard(UiHandle cardStack, const std::shared_ptr<const ResultsContext>& context,
                      size_t index) {
  auto& s = app();
  const CheckedReply& checked = context->checked;
  std::shared_ptr<const CardContent> content =
      index < checked.contents.size() ? checked.contents[index] : nullptr;
  if (!content) {
    const Element& e = (*checked.elements)[index];
    content = cardContent(std::string_view(checked.reply).substr(e.begin, e.end - e.begin));
  }
  const auto& text = content->text;

  UiHandle labelText = monoMutedText(content->label, 10);
  // A document that could not be read whole is not opened for editing: a save from what was
  // read would take the members that were not for removed.
  const bool whole = content->unreadable.empty();
  UiHandle edit = kNoHandle;
  if (whole) {
    edit = ui_button_create("Edit", [text] { editDocument(*text); });
    ui_button_set_bordered(edit, false);
    ui_button_set_text_color(edit, kAccent.r, kAccent.g, kAccent.b, 1);
  }

  auto confirm = std::make_shared<Confirmation>();
  confirm->label = mutedText("Delete this document?", 11);
  ui_widget_set_hidden(confirm->label, true);
  DeleteTarget target{
      s.palette.mutedText, context->database,       context->collection, context->filter, text,
      confirm->label,      context->connectionEpoch};
  confirm->yes = dangerButton("Yes, delete", [target] { deleteDocumentConfirmed(target); });
  ui_widget_set_hidden(confirm->yes, true);
  // While it asks, the keyboard is on the answer that loses nothing; once answered, it is in the
  // results, where no key acts on a card.
  confirm->cancel = plainButton("Cancel", [confirm] {
    confirm->setHidden(true);
    ui_widget_focus(app().resultsScroll);
  });
  ui_widget_set_hidden(confirm->cancel, true);
  UiHandle del = dangerButton("Delete", [confirm] {
    confirm->setHidden(false);
    ui_widget_focus(confirm->cancel);
  });

  UiHandle actions = ui_hstack_create(6);
  for (UiHandle child :
       {labelText, ui_spacer_create(), confirm->label, confirm->yes, confirm->cancel, edit, del}) {
    if (child == kNoHandle) continue;
    ui_widget_add_child(actions, child);
  }
  ui_widget_add_child(cardStack, actions);
  if (!whole) {
    ui_widget_add_child(
        cardStack, uiFontText("This document cannot be shown whole: " + content->unreadable + ".",
                              12, -1, kError));
  }

  if (content->fields.empty()) return;
  // The key beside the first line of a value that wraps over many. One widget draws them all:
  // as a stack of labels a row took four widgets, most of what showing a card cost.
  UiHandle rows = ui_field_rows_create(0, 8, secondaryTextStyle(12), monoTextStyle(12));
  for (const CardContent::Field& field : content->fields) {
    ui_field_rows_add(rows, field.key, field.value);
  }
  ui_widget_add_child(cardStack, rows);
}

// A document's card: its surface, filled when it is shown (the results list makes cards only
// near the view, so a list of thousands of documents holds a screenful of cards).
UiHandle makeDocumentCard(const std::shared_ptr<const ResultsContext>& context, size_t index) {
  auto& s = app();
  UiHandle cardStack = ui_lazy_vstack_create(
      0, (*context->checked.elements)[index].height,
      [context, index](UiHandle stack) { fillDocumentCard(stack, context, index); });
  const Rgb& surface = s.palette.surface;
  ui_widget_set_background(cardStack, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(cardStack, 10);
  ui_widget_set_edge_insets(cardStack, 12, 16, 12, 16);
  ui_widget_set_flag_b(cardStack);
  return cardStack;
}

void showReply(std::string reply, CheckedReply checked, bool array) {
  auto& s = app();
  ui_widget_clear_children(s.resultsList);

  if (!array) {
    Json parsed = parseJsonModel(reply, false);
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
  if (!checked.elements) {
    addMessageCard("Failed to parse response");
    return;
  }
  auto context = std::make_shared<const ResultsContext>(
      ResultsContext{std::move(checked), s.currentDatabase, s.currentCollection, s.currentFilter,
                     s.connectionEpoch});
  const std::vector<Element>& elements = *context->checked.elements;
  size_t n = elements.size();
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
      s.resultsList, n, [&](size_t i) { return elements[i].height; },
      [context](size_t i) { return makeDocumentCard(context, i); });
}

}  // namespace

void editDocument(const std::string& documentText) {
  if (askBeforeDiscardingEdits([documentText] { openDocumentEditor(documentText); })) return;
  openDocumentEditor(documentText);
}

void renderResults(std::string reply) {
  auto& s = app();
  size_t first = reply.find_first_not_of(" \t\n\r");
  const bool array = first != std::string::npos && reply[first] == '[';
  // Checked before anything is taken down: what is shown stays while a large reply is checked.
  CheckedReply checked;
  if (array) {
    checked = reply.size() >= kReplyCheckedOnWorker ? checkReplyOnWorker(std::move(reply))
                                                    : checkReply(std::move(reply));
  }
  closeDocumentEditor();
  // A card's control that had the keyboard goes with the list: the keyboard stays in the results.
  moveFocusOnLeaving(s.resultsList, s.resultsScroll,
                     [&] { showReply(std::move(reply), std::move(checked), array); });
}

}  // namespace korvane
