// Reading the JSON texts of a save: the editor's text (with numbers kept as typed where a
// Decimal128 may take them) and the stored document's texts. The update is written with the
// platform's writers of the model (platform/mongo/json_model), its bytes counted first.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mongo/json_model.h"
#include "src/save/json_ref.h"

namespace korvane::save {

// Save writes its texts with the platform's writers of the model.
using platform::appendJson;
using platform::appendJsonString;

// A text written by these writers. TextCount takes the same calls and counts the bytes they
// would write, so a text is given its room at once rather than grown by copies.
struct TextOut {
  std::string& text;
  void add(char c) { text += c; }
  void add(std::string_view raw) { text += raw; }
  void string(std::string_view s) { appendJsonString(text, s); }
  void json(JsonRef value) { appendJson(text, value); }
  // What `write` appends to a text.
  template <class Write>
  void written(Write&& write) {
    write(text);
  }
};

class TextCount {
 public:
  void add(char) { ++bytes_; }
  void add(std::string_view raw) { bytes_ += raw.size(); }
  void string(std::string_view s);
  // A container member by member; each scalar is written aside and counted.
  void json(JsonRef value);
  // Written aside and counted: a small text whose strings are no longer than it.
  template <class Write>
  void written(Write&& write) {
    scratch_.clear();
    write(scratch_);
    counted(scratch_.size());
  }

  size_t bytes() const { return bytes_; }
  // The room for the text counted: appendJsonString makes room for every byte of a string
  // escaped (a long one a piece at a time) before it writes it.
  size_t room() const;

 private:
  void counted(size_t bytes);
  size_t bytes_ = 0, longest_ = 0;
  std::string scratch_;
};

// Parses the editor's text, one JSON object; on failure `error` holds the status text. With
// `literals`, every number that is not a 64-bit integer is kept as typed (the opened document
// holds a Decimal128, which takes any number as written); without, a number no plain type keeps
// is refused here.
std::optional<JsonDocument> parseEdited(const std::string& text, bool literals, std::string& error);

// A text the program wrote from a stored document (its canonical form nests a number's wrapper
// deeper than the shown form); what nests deeper than the readers go reads as discarded.
nlohmann::ordered_json readJson(const std::string& text);
// The same onto a tape (a root no object where it is no JSON).
JsonDocument readDocument(std::string_view text);

}  // namespace korvane::save
