#include "src/connections/secret_mask.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "src/connections/mask_uri.h"
#include "text/hex_digit.h"

namespace korvane {
namespace {

constexpr std::string_view kBullets =
    "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
// Shorter secrets are masked only as whole words: "to" or "1" inside other words is no echo.
constexpr size_t kMaskedAnywhere = 4;

// Where the URI's authority starts: after "://", or after the first "//" of a text that lacks
// the scheme's colon.
size_t authorityStart(std::string_view uri) {
  size_t scheme = uri.find("://");
  if (scheme != std::string_view::npos) return scheme + 3;
  size_t slashes = uri.find("//");
  return slashes == std::string_view::npos ? 0 : slashes + 2;
}

struct Credentials {
  std::string_view password;
  size_t end = 0;  // the "@" that ends the userinfo, within the authority
};

// The password as typed, by the rule the masking and the host column use.
std::optional<Credentials> credentials(std::string_view uri, std::string_view& authority) {
  authority = uri.substr(authorityStart(uri));
  size_t end = userinfoEnd(authority);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view userinfo = authority.substr(0, end);
  size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return Credentials{userinfo.substr(colon + 1), end};
}

// The percent-decoded text, or nothing when a "%" starts no escape.
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = text::hexDigitValue(s[i + 1]), lo = text::hexDigitValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string percentEncoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool isWordByte(unsigned char c) {
  return std::isalnum(c) || c >= 0x80;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t findAnyCase(const std::string& text, std::string_view needle, size_t from) {
  auto it =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                  needle.end(), [](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}

// The password as typed, percent-decoded and percent-encoded, and with `pieces` the parts a
// misreading driver cuts each into where it cuts a URI: userinfo, hosts, path, options and their
// values. Only pieces of at least `minPiece` bytes.
void addPasswordTexts(std::string_view password, std::set<std::string>& out, bool pieces,
                      size_t minPiece = 1) {
  if (password.empty()) return;
  std::vector<std::string> variants{std::string(password)};
  if (auto decoded = percentDecoded(password)) variants.push_back(*decoded);
  variants.push_back(percentEncoded(password));
  constexpr std::string_view kCuts = ":@/?&=,";
  for (const std::string& v : variants) {
    out.insert(v);
    if (!pieces) continue;
    size_t start = 0;
    for (size_t i = 0; i <= v.size(); ++i) {
      if (i == v.size() || kCuts.find(v[i]) != std::string_view::npos) {
        if (i - start >= minPiece) out.insert(v.substr(start, i - start));
        start = i + 1;
      }
    }
  }
}

struct Registry {
  std::mutex mu;
  // Kept for the whole run, for what the driver logs later about a client that stays open: each
  // password whole, and its longer pieces.
  std::set<std::string> lasting;
  // The latest attempt's every text, short pieces included: masking those everywhere for good
  // would hide ordinary words ("x", "to") in every later text.
  std::vector<std::string> attempt;
};
Registry& registry() {
  static auto* r = new Registry;  // the driver may log from a worker until the very end
  return *r;
}

}  // namespace

std::string credentialsProblem(const std::string& uri) {
  std::string_view authority;
  std::optional<Credentials> found = credentials(uri, authority);
  if (!found) return "";
  // The driver ends the userinfo at the first "@" before the first "/", and takes the password
  // to end there too: any other split, a second ":", or a "%" that starts no escape is a misread
  // or a refusal that quotes the password.
  size_t drivers = authority.substr(0, authority.find('/')).find('@');
  if (drivers == found->end && found->password.find(':') == std::string_view::npos &&
      percentDecoded(found->password)) {
    return "";
  }
  return "the user name or password holds a character that must be percent-encoded (@ as %40, "
         ": as %3A, / as %2F, % as %25)";
}

std::vector<std::string> passwordSecrets(const std::string& uri) {
  std::string_view authority;
  std::optional<Credentials> found = credentials(uri, authority);
  std::set<std::string> secrets;
  if (found) addPasswordTexts(found->password, secrets, true);
  // A password holding "@", "/" and "?" can read as a path and options ahead of its own "@" (or
  // as hosts, path and options with no userinfo at all): the text up to the last "@" of all may
  // be the password too. Only its longer pieces: in a URI whose options merely hold an "@", its
  // short ones are host names and option values.
  size_t last = authority.rfind('@');
  if (last != std::string_view::npos && (!found || last != found->end)) {
    std::string_view userinfo = authority.substr(0, last);
    size_t colon = userinfo.find(':');
    if (colon != std::string_view::npos) {
      addPasswordTexts(userinfo.substr(colon + 1), secrets, true, kMaskedAnywhere);
    }
  }
  return {secrets.begin(), secrets.end()};
}

std::string maskSecrets(const std::string& text, const std::vector<std::string>& secrets) {
  std::vector<std::string_view> longestFirst(secrets.begin(), secrets.end());
  std::sort(longestFirst.begin(), longestFirst.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  std::string out = text;
  for (std::string_view secret : longestFirst) {
    if (secret.empty()) continue;
    size_t pos = 0;
    while ((pos = findAnyCase(out, secret, pos)) != std::string::npos) {
      size_t end = pos + secret.size();
      bool alone = (pos == 0 || !isWordByte(static_cast<unsigned char>(out[pos - 1]))) &&
                   (end == out.size() || !isWordByte(static_cast<unsigned char>(out[end])));
      if (secret.size() < kMaskedAnywhere && !alone) {
        ++pos;
        continue;
      }
      out.replace(pos, secret.size(), kBullets);
      pos += kBullets.size();
    }
  }
  return out;
}

void rememberConnectionSecrets(const std::string& uri) {
  std::vector<std::string> attempt = passwordSecrets(uri);
  std::set<std::string> lasting;
  std::string_view authority;
  if (std::optional<Credentials> found = credentials(uri, authority)) {
    addPasswordTexts(found->password, lasting, true, kMaskedAnywhere);
  }
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.attempt = std::move(attempt);
  r.lasting.insert(lasting.begin(), lasting.end());
}

std::string maskConnectionSecrets(const std::string& text) {
  std::vector<std::string> secrets;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    secrets.assign(r.lasting.begin(), r.lasting.end());
    secrets.insert(secrets.end(), r.attempt.begin(), r.attempt.end());
  }
  return maskUrisInText(maskSecrets(text, secrets));
}

}  // namespace korvane
