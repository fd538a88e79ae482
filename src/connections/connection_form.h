// The new-connection form: its widgets, the six form values that follow its fields, and Save
// and Cancel. Saving builds a connection URI from the fields (or takes the typed one), reads
// the host and port back from it and stores the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/app_state.h"

namespace korvane {

// RFC 3986: every byte but A-Z a-z 0-9 - . _ ~ as "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);

// "mongodb://" [user ":" password "@"] host ":" port; the credentials only when both are
// non-empty, percent-encoded. Host and port go in as typed.
std::string buildConnectionUri(const std::string& host, const std::string& port,
                               const std::string& username, const std::string& password);

// A port text as a number: decimal, white space around it ignored; 27017 when it is empty,
// not a number or not greater than 0.
int64_t portFromText(const std::string& text);

struct HostAndPort {
  std::string host;
  int64_t port = 27017;
};

// The host and port to store for `uri`: from its host part when it has "://" (split at the
// last ":"; without one the port is `portValue`), else `hostValue` and `portValue`.
HostAndPort hostAndPortFromUri(const std::string& uri, const std::string& hostValue,
                               const std::string& portValue);

// What a save stores, from the six values after the field/variable/default choice.
struct ConnectionDraft {
  std::string name, host;
  int64_t port = 27017;
  std::string connectionString;
};
ConnectionDraft draftFromValues(const ConnectionFormValues& values);

// Opens the form in place of the saved-connection list (both "+ New Connection" buttons).
void showConnectionForm();

// Change handlers of the six fields: each keeps its field's text in its form value.
void onFormNameChange(const std::string& text);
void onFormHostChange(const std::string& text);
void onFormPortChange(const std::string& text);
void onFormUsernameChange(const std::string& text);
void onFormPasswordChange(const std::string& text);
void onFormConnectionStringChange(const std::string& text);

// The form's six text fields, in field order.
struct ConnectionFormFields {
  UiHandle name = kNoHandle, host = kNoHandle, port = kNoHandle, username = kNoHandle,
           password = kNoHandle, connectionString = kNoHandle;
};

// "Save Connection": stores the connection and its URI, closes the form and redraws the list;
// a failure shows "Error saving: ..." and leaves the form open.
void saveConnectionForm(const ConnectionFormFields& fields);
// "Cancel": closes the form; the form values stay.
void cancelConnectionForm();

}  // namespace korvane
