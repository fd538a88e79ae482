#include "src/connections/mask_uri.h"

#include <cctype>

namespace korvane {
namespace {

constexpr std::string_view kMask =
    ":\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

}  // namespace

namespace {

bool isDigits(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One host of a host list: a name (or a percent-encoded socket path) or a bracketed IPv6
// address, each with an optional numeric port.
bool isHost(std::string_view h) {
  std::string_view name = h;
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view after = h.substr(close + 1);
    return after.empty() || (after.front() == ':' && isDigits(after.substr(1)));
  }
  size_t colon = h.find(':');
  if (colon != std::string_view::npos) {
    if (!isDigits(h.substr(colon + 1))) return false;
    name = h.substr(0, colon);
  }
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != '%' && c < 0x80) return false;
  }
  return true;
}

bool isHostList(std::string_view hosts) {
  size_t start = 0;
  while (true) {
    size_t comma = hosts.find(',', start);
    if (!isHost(hosts.substr(start, comma - start))) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// "/db?options" (or nothing) as the driver takes it: a database name without "/", "\", ".",
// " ", '"' or "$", then "&"-separated key=value options whose keys are words (letters, digits,
// "_").
bool isPathAndOptions(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() != '/') return false;
  size_t q = s.find('?');
  std::string_view db = s.substr(1, q == std::string_view::npos ? q : q - 1);
  if (db.find_first_of("/\\. \"$") != std::string_view::npos) return false;
  if (q == std::string_view::npos) return true;
  std::string_view options = s.substr(q + 1);
  size_t start = 0;
  while (start <= options.size()) {
    size_t amp = options.find('&', start);
    std::string_view option = options.substr(start, amp - start);
    size_t eq = option.find('=');
    if (!option.empty()) {
      if (eq == 0 || eq == std::string_view::npos) return false;
      for (unsigned char c : option.substr(0, eq)) {
        if (!std::isalnum(c) && c != '_') return false;
      }
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return true;
}

// Whether the text read with its userinfo ending at `at` (npos: none) is a URI the driver takes:
// hosts up to the first "/" after it, then the path and options.
bool readsAsUri(std::string_view s, size_t at) {
  size_t hostsBegin = at == std::string_view::npos ? 0 : at + 1;
  size_t slash = s.find('/', hostsBegin);
  std::string_view hosts = s.substr(hostsBegin, slash - hostsBegin);
  if (hosts.find('@') != std::string_view::npos || !isHostList(hosts)) return false;
  return slash == std::string_view::npos || isPathAndOptions(s.substr(slash));
}

}  // namespace

size_t userinfoEnd(std::string_view s) {
  // The authority runs to the first "/": its last "@" ends the userinfo, so an "@" in the
  // database name or the options does not, while a raw "@" in a password still counts as part
  // of it.
  size_t slash = s.find('/');
  size_t strict = s.substr(0, slash).rfind('@');
  if (readsAsUri(s, strict)) return strict;
  // That reading gives no URI (a port that is no number, a database name holding "/"): a raw
  // "/" sits in the password. The userinfo ends at the first later "@" after which the rest
  // reads as hosts, path and options.
  for (size_t at = s.find('@', slash); at != std::string_view::npos; at = s.find('@', at + 1)) {
    if (readsAsUri(s, at)) return at;
  }
  // Nothing reads as a URI: everything up to the last "@" may be the password.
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
