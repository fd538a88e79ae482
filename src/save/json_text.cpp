#include "src/save/json_text.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/mongo/json_limits.h"
#include "platform/mongo/json_model.h"
#include "platform/mongo/json_plain_reader.h"
#include "platform/mongo/json_text.h"
#include "platform/mongo/mongo_texts.h"

namespace korvane::save {

using Json = nlohmann::ordered_json;

namespace {

// The JSON reader's own document builder, with each number the tokens mark taken as a literal
// in place of what the reader made of it (the k-th number read is the k-th token).
template <class Builder>
class LiteralReader {
 public:
  LiteralReader(Builder& dom, const std::string& text,
                const std::vector<platform::JsonNumberToken>& tokens,
                const std::vector<bool>& literal)
      : dom_(dom), text_(text), tokens_(tokens), literal_(literal) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return literal() || dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return literal() || dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return literal() || dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }
  std::exception_ptr error() const { return dom_.error(); }

 private:
  // Whether the number just read is a literal, which is then added in its place.
  bool literal() {
    const size_t k = next_++;
    if (k >= tokens_.size() || !literal_[k]) return false;
    const auto& t = tokens_[k];
    const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data() + t.at);
    Json::binary_t value(std::vector<uint8_t>(bytes, bytes + t.length), t.at);
    return dom_.binary(value) || true;
  }

  Builder& dom_;
  const std::string& text_;
  const std::vector<platform::JsonNumberToken>& tokens_;
  const std::vector<bool>& literal_;
  size_t next_ = 0;
};

// `text` read with every number that is not a 64-bit integer kept as a literal. Throws as the
// JSON reader does.
JsonTape readWithLiterals(const std::string& text) {
  const std::vector<platform::JsonNumberToken> tokens = platform::jsonNumberTokens(text);
  std::vector<bool> literal(tokens.size(), false);
  // The reader refuses a number beyond a double's range: it reads a 0 in its place.
  std::string readable;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const auto& t = tokens[k];
    std::string_view number(text.data() + t.at, t.length);
    if (t.integer && platform::jsonNumberFault(number).empty()) continue;
    literal[k] = true;
    if (readable.empty()) readable = text;
    readable.replace(t.at, t.length, "0" + std::string(t.length - 1, ' '));
  }
  JsonTape out;
  // The editor's reader refused a name given twice.
  JsonTape::Builder tape(out, text, true);
  LiteralReader<JsonTape::Builder> reader(tape, text, tokens, literal);
  if (!Json::sax_parse(readable.empty() ? text : readable, &reader) && reader.error()) {
    std::rethrow_exception(reader.error());
  }
  tape.finish();
  return out;
}

// `text` read onto a tape as the model's readers read it; nullopt where it is no JSON, or gives
// a name twice in one object, which the model's reader settles (looked for unless
// `namesChecked`: a reader before refused such a text).
std::optional<JsonTape> readTape(std::string_view text, bool namesChecked) {
  JsonTape out;
  JsonTape::Builder builder(out, text, namesChecked);
  const bool read = platform::fastReaderTakes(text)
                        ? platform::PlainReader<JsonTape::Builder>(text, builder).read()
                        : Json::sax_parse(text, &builder);
  if (!read || builder.repeatedName()) return std::nullopt;
  builder.finish();
  return out;
}

}  // namespace

std::optional<JsonDocument> parseEdited(const std::string& text, bool literals,
                                        std::string& error) {
  // First the reader every text sent to the server goes through, so each mistake is told in its
  // words at its place in the user's text, before any text is built from it: JSON, nesting the
  // readers and comparisons below would recurse into, numbers they would round or the server
  // would wrap, malformed type wrappers.
  if (std::string fault = platform::mongo_document_error(
          text, literals ? platform::PlainNumbers::Unchecked : platform::PlainNumbers::Checked);
      !fault.empty()) {
    error = "Invalid JSON: " + fault;
    return std::nullopt;
  }
  std::optional<JsonDocument> parsed;
  try {
    if (literals) {
      parsed.emplace(readWithLiterals(text));
    } else if (std::optional<JsonTape> tape = readTape(text, true)) {
      parsed.emplace(std::move(*tape));
    } else {
      parsed.emplace(platform::parseJsonModel(text));
    }
  } catch (const std::exception&) {
    // Not reached for a text the reader took; said in words of ours all the same.
    error = "Invalid JSON: the document could not be read";
    return std::nullopt;
  }
  return parsed;
}

JsonDocument readDocument(std::string_view text) {
  if (!platform::jsonDepthError(text, platform::kJsonMaxDepth + platform::kJsonWrapDepth).empty()) {
    return JsonDocument(Json(Json::value_t::discarded));
  }
  if (std::optional<JsonTape> tape = readTape(text, false)) return JsonDocument(std::move(*tape));
  return JsonDocument(platform::parseJsonModel(text, false));
}

Json readJson(const std::string& text) {
  if (!platform::jsonDepthError(text, platform::kJsonMaxDepth + platform::kJsonWrapDepth).empty()) {
    return Json(Json::value_t::discarded);
  }
  if (auto fast = platform::readJsonFast(text)) return std::move(*fast);
  return platform::parseJsonModel(text, false);
}

void TextCount::string(std::string_view s) {
  longest_ = std::max(longest_, s.size());
  // Printable ASCII but the quote and the backslash is written as it is, between quotes.
  if (platform::bson_json_plain_run_end(s, 0) == s.size()) {
    bytes_ += s.size() + 2;
    return;
  }
  scratch_.clear();
  appendJsonString(scratch_, s);
  bytes_ += scratch_.size();
  // A long text held aside once is not held on.
  if (scratch_.capacity() > (size_t{1} << 20)) std::string().swap(scratch_);
}

void TextCount::json(JsonRef value) {
  switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
      const bool object = value.is_object();
      const size_t n = value.size();
      bytes_ += 2 + (n ? n - 1 : 0);
      for (size_t i = 0; i < n; ++i) {
        if (object) {
          string(value.keyAt(i));
          ++bytes_;
        }
        json(value.at(i));
      }
      return;
    }
    case Json::value_t::string:
      return string(value.str());
    default:
      scratch_.clear();
      appendJson(scratch_, value);
      bytes_ += scratch_.size();
  }
}

void TextCount::counted(size_t bytes) {
  bytes_ += bytes;
  longest_ = std::max(longest_, bytes);
}

size_t TextCount::room() const {
  // Room for each byte of a piece as \u00xx and the quotes; pieces of 64 KiB, with the last
  // bytes of a UTF-8 sequence (bson_json_append_string).
  constexpr size_t kPiece = (size_t{1} << 16) + 3;
  return bytes_ + (longest_ ? 6 * std::min(longest_, kPiece) + 2 : 0);
}

}  // namespace korvane::save
