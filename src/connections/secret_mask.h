// Hiding a connection's password in everything shown or logged about it. A driver that misreads
// a URI can echo the password whole, percent-decoded, quoted, lower-cased (as a host name) or cut
// apart where it split the text; masking only URIs inside a text misses all of those.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// "" when the driver reads the URI's credentials as written; otherwise why it would not (a raw
// "@", ":" or "/" in the password, or a "%" that starts no escape), without quoting them. Such a
// URI is refused before any driver sees it: a misread puts part of the password into a host name
// that would be looked up.
std::string credentialsProblem(const std::string& uri);

// The texts of the URI's password that a failure can echo: as typed, percent-decoded and
// percent-encoded, and the pieces a misreading cuts each into where a URI is cut (":", "@", "/",
// "?", "&", "=", ","). The userinfo ends at the last "@" before the path or options
// (userinfoEnd); when the URI holds a later "@", the text up to it counts as a password too.
// Empty without a password.
std::vector<std::string> passwordSecrets(const std::string& uri);

// `text` with every occurrence of every secret replaced by six bullets. Letters match in either
// case (the driver lower-cases host names). A secret of fewer than four bytes is replaced only
// where it stands alone, not inside a longer word.
std::string maskSecrets(const std::string& text, const std::vector<std::string>& secrets);

// Each connection attempt makes its password's secrets the current ones; the password whole and
// its pieces of four bytes or more stay masked for the rest of the run (a client that stays open
// may log later). `maskConnectionSecrets` masks those, and every URI's password
// (maskUrisInText), in a text about to be shown or logged. Safe from any thread: the driver logs
// from workers.
void rememberConnectionSecrets(const std::string& uri);
std::string maskConnectionSecrets(const std::string& text);

}  // namespace korvane
