// Per-user protection of secrets at rest. A protected value is the mark followed by
// base64(nonce | AES-256-GCM ciphertext | tag) under a random 32-byte key kept in a 0600 file
// ("secret.key") of a 0700 directory owned by the user: $XDG_DATA_HOME/korvane, else
// ~/.local/share/korvane. No key is built into the program.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane::platform {

// Prefix of every protected value.
inline constexpr std::string_view kProtectMark = "kvp1:";

// Raised by `protect` when no usable key can be had; the caller must then not store the value.
class ProtectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Answers the protected form of `plain`; "" stays "". Creates the key on first use. Throws
// ProtectError when the key directory or file is unsafe (owned by another user, open to
// others) or cannot be created or read.
std::string protect(std::string_view plain);

// Answers the plain form of a stored value: an unmarked value unchanged, a marked one
// decrypted, or "" when a marked value does not decrypt (other key, damaged, no key). Never
// throws and never creates a key.
std::string unprotect(std::string_view stored);

// True when `stored` carries the mark (whether or not it decrypts).
bool isProtected(std::string_view stored);

// The key directory in use, and an override for tests (empty restores the default). Thread-safe.
std::string protect_key_dir();
void protect_set_key_dir(std::string dir);

}  // namespace korvane::platform
