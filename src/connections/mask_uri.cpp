#include "src/connections/mask_uri.h"

#include <cctype>

namespace korvane {
namespace {

constexpr std::string_view kMask =
    ":\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

}  // namespace

size_t userinfoEnd(std::string_view s) {
  // A raw "/" or "?" may sit in a password, so neither the first "/" nor the first "?" marks
  // the path. The options are taken to begin at the last "?" that has a "/" before it; the
  // userinfo ends at the last "@" before them, or at the last "@" of all when none precedes.
  size_t options = s.rfind('?');
  if (options != std::string_view::npos && s.rfind('/', options) == std::string_view::npos) {
    options = std::string_view::npos;
  }
  if (options != std::string_view::npos) {
    size_t lastBefore = s.rfind('@', options);
    if (lastBefore != std::string_view::npos) return lastBefore;
  }
  return s.rfind('@');
}

std::string maskUri(const std::string& uri) {
  size_t i = uri.find("://");
  if (i == std::string::npos) return uri;
  std::string_view rest = std::string_view(uri).substr(i + 3);
  size_t j = userinfoEnd(rest);
  if (j == std::string_view::npos) return uri;
  std::string_view credentials = rest.substr(0, j);
  size_t k = credentials.find(':');
  if (k == std::string_view::npos) return uri;
  std::string out = uri.substr(0, i + 3);
  out.append(credentials.substr(0, k));
  out.append(kMask);
  out.append(rest.substr(j));
  return out;
}

std::string maskUrisInText(const std::string& text) {
  // A URI runs from its scheme to the next whitespace or quote.
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t sep = text.find("://", pos);
    if (sep == std::string::npos) break;
    size_t start = sep;
    while (start > pos &&
           (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+' ||
            text[start - 1] == '-' || text[start - 1] == '.')) {
      --start;
    }
    size_t end = text.find_first_of(" \t\r\n\"'", sep);
    if (end == std::string::npos) end = text.size();
    out.append(text, pos, start - pos);
    out.append(maskUri(text.substr(start, end - start)));
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace korvane
