/*
 * Compiles a pattern with PCRE2 and runs it from a moving byte position. The constructor sets up
 * the match data, limits and JIT stack once and exec reuses them for each run, so one object
 * cannot serve two runs at the same time. After a match exec leaves lastIndex at its end; a caller
 * looping over matches must move it on after an empty one, for which nextCharStart gives the next
 * position.
 */
#include "editor/core/search/regex.h"

// Must come before the header: it maps the unsuffixed pcre2 names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "text/utf8.h"

namespace korvane::editor {

namespace {

// Roughly a few hundred milliseconds of backtracking for one run; a runaway pattern stops
// there and reads as a failed search.
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
// Counted in KiB, so this is 64 MiB.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::size_t kJitStackMax = 4 * 1024 * 1024;

}  // namespace

std::int64_t nextCharStart(std::string_view text, std::int64_t offset) {
  // For a 5-byte text, offset 5 gives 6, and exec answers a start of 6 with NotFound, which ends a
  // loop over empty matches.
  if (offset < 0 || offset >= static_cast<std::int64_t>(text.size())) return offset + 1;
  return offset + static_cast<std::int64_t>(
                      text::decodeUtf8At(text, static_cast<std::size_t>(offset)).length);
}

struct Regex::Impl {
  pcre2_match_data* matchData = nullptr;
  pcre2_match_context* matchContext = nullptr;
  pcre2_jit_stack* jitStack = nullptr;

  ~Impl() {
    pcre2_match_data_free(matchData);
    pcre2_match_context_free(matchContext);
    pcre2_jit_stack_free(jitStack);
  }
};

Regex::Regex(std::string_view pattern, bool caseInsensitive, bool literal) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (caseInsensitive) options |= PCRE2_CASELESS;
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  if (literal) {
    // PCRE2 rejects the dialect options below together with PCRE2_LITERAL, so they are set only in
    // the other branch.
    options |= PCRE2_LITERAL;
  } else {
    options |= PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
    pcre2_set_compile_extra_options(compileContext, PCRE2_EXTRA_ALT_BSUX);
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);
  }
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &errorCode, &errorOffset, compileContext);
  pcre2_compile_context_free(compileContext);
  // Leaves both _code and _impl null; exec tests _code first and so never reaches _impl.
  if (!code) return;
  _code = code;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on failure

  _impl = std::make_unique<Impl>();
  _impl->matchData = pcre2_match_data_create_from_pattern(code, nullptr);
  _impl->matchContext = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(_impl->matchContext, kMatchLimit);
  pcre2_set_depth_limit(_impl->matchContext, kDepthLimit);
  pcre2_set_heap_limit(_impl->matchContext, kHeapLimitKiB);
  _impl->jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
  pcre2_jit_stack_assign(_impl->matchContext, nullptr, _impl->jitStack);
}

Regex::~Regex() {
  pcre2_code_free(static_cast<pcre2_code*>(_code));
}

Regex::Regex(Regex&& other) noexcept
    : lastIndex(other.lastIndex), _code(other._code), _impl(std::move(other._impl)) {
  // Ownership has moved; a pointer left here would be freed twice by the two destructors.
  other._code = nullptr;
}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    pcre2_code_free(static_cast<pcre2_code*>(_code));
    lastIndex = other.lastIndex;
    _code = other._code;
    _impl = std::move(other._impl);
    other._code = nullptr;
  }
  return *this;
}

Regex::Result Regex::exec(std::string_view text, Match& match) {
  if (!_code || !_impl->matchData) return Result::NotFound;
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t start = lastIndex < 0 ? 0 : lastIndex;
  // A match can only begin on a character, and PCRE2 refuses a start inside one.
  while (start < size && text::isContinuationByte(text[start])) ++start;
  // A start equal to the size still runs, since an empty match such as $ can sit at the end.
  if (start > size) return Result::NotFound;

  const int rc = pcre2_match(
      static_cast<pcre2_code*>(_code), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
      static_cast<PCRE2_SIZE>(start), 0, _impl->matchData, _impl->matchContext);
  if (rc == PCRE2_ERROR_NOMATCH) return Result::NotFound;
  // On a match, rc is one more than the highest group that took part. Negative values include runs
  // stopped by the limits.
  if (rc <= 0) return Result::Failed;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(_impl->matchData);
  if (ov[1] < ov[0]) return Result::Failed;  // \K games; no sound reading of such a match
  match.index = static_cast<std::int64_t>(ov[0]);
  match.length = static_cast<std::int64_t>(ov[1] - ov[0]);
  const std::uint32_t pairs = pcre2_get_ovector_count(_impl->matchData);
  std::uint32_t groups = 0;
  pcre2_pattern_info(static_cast<pcre2_code*>(_code), PCRE2_INFO_CAPTURECOUNT, &groups);
  match.captures.assign(groups, std::nullopt);
  for (std::uint32_t g = 1; g <= groups && g < pairs; ++g) {
    // For (a)|(b) on "a", rc is 2: group 1 is stored, while group 2 is not below rc and stays
    // without a value.
    if (static_cast<int>(g) >= rc || ov[2 * g] == PCRE2_UNSET) continue;
    match.captures[g - 1].emplace(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
  }
  lastIndex = static_cast<std::int64_t>(ov[1]);
  return Result::Found;
}

}  // namespace korvane::editor
