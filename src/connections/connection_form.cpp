#include "src/connections/connection_form.h"

#include <cctype>
#include <charconv>
#include <exception>
#include <functional>

#include "platform/runtime/exception_text.h"
#include "platform/ui/ui.h"
#include "src/connections/mask_uri.h"
#include "src/connections/saved_connections.h"
#include "src/data/connection_store.h"
#include "src/kit/navigation.h"
#include "src/kit/palette.h"
#include "src/kit/screen_kit.h"
#include "src/kit/status_line.h"

namespace korvane {

using namespace platform;

namespace {

constexpr const char* kDefaultHost = "localhost";
constexpr const char* kDefaultPort = "27017";
constexpr int64_t kDefaultPortNumber = 27017;

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The field's text, else what its form value kept, else the default.
std::string resolved(UiHandle field, const std::string& kept, const std::string& fallback) {
  std::string text = ui_textfield_get_string(field);
  if (!text.empty()) return text;
  if (!kept.empty()) return kept;
  return fallback;
}

// A new form shows the values kept from before, so what it shows is what Save saves; the start
// values are left to the placeholders.
void showKept(UiHandle field, const std::string& kept, const std::string& startValue) {
  if (kept != startValue) ui_textfield_set_string(field, kept);
}

UiHandle label(const std::string& text) {
  return secondaryText(text, 11);
}

}  // namespace

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string buildConnectionUri(const std::string& host, const std::string& port,
                               const std::string& username, const std::string& password) {
  std::string uri = "mongodb://";
  if (!username.empty() && !password.empty()) {
    uri += percentEncode(username) + ":" + percentEncode(password) + "@";
  }
  return uri + host + ":" + port;
}

int64_t portFromText(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return kDefaultPortNumber;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (ec != std::errc() || ptr != text.data() + end || value <= 0) return kDefaultPortNumber;
  return value;
}

HostAndPort hostAndPortFromUri(const std::string& uri, const std::string& hostValue,
                               const std::string& portValue) {
  size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return {hostValue, portFromText(portValue)};
  std::string_view rest = std::string_view(uri).substr(scheme + 3);
  // The same end of the userinfo as the masking uses, so no part of a password that holds a
  // raw "@" lands in the host.
  size_t at = userinfoEnd(rest);
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view hostPart = rest.substr(0, rest.find('/'));
  size_t colon = hostPart.rfind(':');
  if (colon == std::string_view::npos) return {std::string(hostPart), portFromText(portValue)};
  return {std::string(hostPart.substr(0, colon)),
          portFromText(std::string(hostPart.substr(colon + 1)))};
}

ConnectionDraft draftFromValues(const ConnectionFormValues& v) {
  ConnectionDraft draft;
  draft.name = v.name;
  draft.connectionString = !v.connectionString.empty()
                               ? v.connectionString
                               : buildConnectionUri(v.host, v.port, v.username, v.password);
  HostAndPort hp = hostAndPortFromUri(draft.connectionString, v.host, v.port);
  draft.host = std::move(hp.host);
  draft.port = hp.port;
  return draft;
}

void onFormNameChange(const std::string& text) {
  app().connectionFormValues.name = text;
}
void onFormHostChange(const std::string& text) {
  app().connectionFormValues.host = text;
}
void onFormPortChange(const std::string& text) {
  app().connectionFormValues.port = text;
}
void onFormUsernameChange(const std::string& text) {
  app().connectionFormValues.username = text;
}
void onFormPasswordChange(const std::string& text) {
  app().connectionFormValues.password = text;
}
void onFormConnectionStringChange(const std::string& text) {
  app().connectionFormValues.connectionString = text;
}

void showConnectionForm() {
  auto& s = app();
  ui_widget_clear_children(s.connectionFormPanel);
  ui_widget_set_hidden(s.connectionsList, true);
  ui_widget_set_hidden(s.connectionFormPanel, false);

  UiHandle form = ui_vstack_create(12);
  const Rgb& surface = s.palette.surface;
  ui_widget_set_background(form, surface.r, surface.g, surface.b, 1);
  ui_widget_set_corner_radius(form, 12);
  ui_widget_set_edge_insets(form, 20, 24, 20, 24);

  ConnectionFormFields fields;
  fields.name = ui_textfield_create("e.g. Production, Local dev...", onFormNameChange);
  fields.host = ui_textfield_create(kDefaultHost, onFormHostChange);
  fields.port = ui_textfield_create(kDefaultPort, onFormPortChange);
  fields.username = ui_textfield_create("", onFormUsernameChange);
  fields.password = ui_textfield_create_secure("", onFormPasswordChange);
  fields.connectionString = ui_textfield_create(
      "mongodb+srv://user:password@cluster.example.net/db", onFormConnectionStringChange);

  const ConnectionFormValues kept = s.connectionFormValues;
  const ConnectionFormValues start;
  showKept(fields.name, kept.name, start.name);
  showKept(fields.host, kept.host, start.host);
  showKept(fields.port, kept.port, start.port);
  showKept(fields.username, kept.username, start.username);
  showKept(fields.password, kept.password, start.password);
  showKept(fields.connectionString, kept.connectionString, start.connectionString);

  UiHandle buttons = ui_hstack_create(8);
  ui_widget_add_child(buttons, plainButton("Cancel", cancelConnectionForm));
  ui_widget_add_child(buttons, ui_spacer_create());
  UiHandle save = ui_button_create("Save Connection", [fields] { saveConnectionForm(fields); });
  ui_button_set_text_color(save, kAccent.r, kAccent.g, kAccent.b, 1);
  ui_widget_add_child(buttons, save);

  for (UiHandle child :
       {headingText("New Connection", 18, true), label("Name"), fields.name, label("Host"),
        fields.host, label("Port"), fields.port, label("Username (optional)"), fields.username,
        label("Password (optional)"), fields.password, ui_divider_create(),
        mutedText("or connect via full URI (overrides above)", 11), label("Connection String"),
        fields.connectionString, buttons}) {
    ui_widget_add_child(form, child);
  }
  ui_widget_add_child(s.connectionFormPanel, form);
  ui_widget_set_flag_b(form);
  // The user asked for the form: the keyboard goes to its first field.
  ui_widget_focus(fields.name);
}

namespace {

// A keyboard in the form stays on the screen, where no key acts, as the form closes.
void closeConnectionForm(const std::function<void()>& afterwards = {}) {
  auto& s = app();
  moveFocusOnLeaving(s.connectionFormPanel, s.connectionsScreen, [&] {
    ui_widget_set_hidden(s.connectionFormPanel, true);
    ui_widget_set_hidden(s.connectionsList, false);
    if (afterwards) afterwards();
  });
}

}  // namespace

void saveConnectionForm(const ConnectionFormFields& fields) {
  auto& s = app();
  try {
    const ConnectionFormValues& kept = s.connectionFormValues;
    ConnectionFormValues values;
    values.name = resolved(fields.name, kept.name, "Untitled");
    values.host = resolved(fields.host, kept.host, kDefaultHost);
    values.port = resolved(fields.port, kept.port, kDefaultPort);
    values.username = resolved(fields.username, kept.username, "");
    values.password = resolved(fields.password, kept.password, "");
    values.connectionString = resolved(fields.connectionString, kept.connectionString, "");
    ConnectionDraft draft = draftFromValues(values);

    ConnectionInput input;
    input.name = draft.name;
    input.host = draft.host;
    input.port = static_cast<double>(draft.port);
    input.connectionString = draft.connectionString;
    CreatedConnection created = createConnection(input);
    if (!connectionStore().isWeb()) {
      ui_prefs_set(savedConnectionPrefsKey(created.id), draft.connectionString);
    }

    s.connectionFormValues = ConnectionFormValues{};
    closeConnectionForm([] {
      loadConnections();
      renderConnections();
    });
  } catch (const std::exception& e) {
    std::string message = platform::exceptionText(e);
    setStatus("Error saving: " + maskUrisInText(message.empty() ? "unknown error" : message), true);
  } catch (...) {
    setStatus("Error saving: unknown error", true);
  }
}

void cancelConnectionForm() {
  closeConnectionForm();
}

}  // namespace korvane
