/*
 * Turns texts into marked, base64-coded AES-256-GCM blobs and back, under one random key kept in a
 * file of the user's own. protect loads the key, creating directory and file when they are
 * missing, and throws ProtectError when it cannot encrypt; unprotect loads without creating and
 * answers the empty text instead. Both go through loadKey, which checks directory and file on each
 * call, as no key is kept between calls. The directory override is shared between threads behind a
 * mutex, and libgcrypt is set up once, with the first cipher.
 */
#include "platform/protect/protect.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane::platform {
namespace {

// A blob is nonce, ciphertext and tag with no lengths recorded, so protect and unprotect must
// agree on these sizes; another nonce or tag size would make values already stored unreadable. The
// key size is what AES-256 takes and also the exact length of the key file.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFileName = "secret.key";

using Key = std::array<unsigned char, kKeySize>;

std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& dirOverride() {
  static std::string dir;
  return dir;
}

// Falls back from XDG_DATA_HOME to HOME and then to the password database; an empty HOME counts as
// unset. The empty answer, when none of them helps, becomes an error in loadKey.
std::string defaultKeyDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvane";
  const char* home = std::getenv("HOME");
  std::string homeDir = home && home[0] ? home : "";
  if (homeDir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
  }
  if (homeDir.empty()) return "";
  return homeDir + "/.local/share/korvane";
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Wipes the key copy on the stack when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { explicit_bzero(key.data(), key.size()); }
};

// The kernel's random source, the one libraries draw keys from.
bool fillRandom(unsigned char* out, size_t size) {
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from where it stopped until the buffer is full.
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// mkdir -p; the last component gets 0700.
void makeKeyDir(const std::string& dir) {
  // Makes each prefix in turn, parents first: for /a/b, pos 2 makes /a with 0755 and pos 4, the
  // end, makes /a/b with 0700. Starting at 1 skips the leading slash. A name that already exists
  // is accepted here with its mode unchanged; checkKeyDir judges the last one afterwards.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    mode_t mode = pos == dir.size() ? 0700 : 0755;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      throw ProtectError("Cannot create the key directory " + part + ": " + std::strerror(errno));
    }
  }
}

void checkKeyDir(const std::string& dir) {
  struct stat st {};
  // lstat reports a symbolic link as itself, so a link in the directory's place is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw ProtectError("The key directory " + dir + " is not a directory");
  }
  if (st.st_uid != geteuid()) {
    throw ProtectError("The key directory " + dir + " belongs to another user");
  }
  // Others able to write could swap the key file.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    throw ProtectError("The key directory " + dir + " is writable by others");
  }
}

// Reads and checks an existing key file. nullopt when it does not exist.
std::optional<Key> readKeyFile(const std::string& path) {
  Fd f;
  // With O_NOFOLLOW a symbolic link fails to open with an error other than ENOENT, so it throws
  // and is not taken for a missing key.
  f.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (f.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw ProtectError("Cannot open the key file " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  // fstat asks about the file already open, so type, owner and mode belong to the very file the
  // key is read from, even if the path is replaced meanwhile.
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw ProtectError("The key file " + path + " is not a regular file");
  }
  if (st.st_uid != geteuid()) {
    throw ProtectError("The key file " + path + " belongs to another user");
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    throw ProtectError("The key file " + path + " is accessible by others");
  }
  Key key{};
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = read(f.fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  char extra;
  // The file must hold exactly 32 bytes: 31 leave `got` short, and with 33 the extra read returns
  // 1, not the 0 of end of file.
  if (got != key.size() || read(f.fd, &extra, 1) != 0) {
    explicit_bzero(key.data(), key.size());
    throw ProtectError("The key file " + path + " is damaged");
  }
  return key;
}

// Writes a new key to a private temporary file and links it into place, so two processes
// starting at once end up with the same key.
void createKeyFile(const std::string& dir, const std::string& path) {
  KeyHolder fresh;
  if (!fillRandom(fresh.key.data(), fresh.key.size())) {
    throw ProtectError("No random source for a new key");
  }
  std::string tmpl = dir + "/.secret.key.XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  Fd f;
  f.fd = mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (f.fd < 0) throw ProtectError("Cannot create the key file in " + dir);
  std::string tmpPath(tmp.data());
  // The key gets its final name only after all its bytes are written and synced, so a reader does
  // not meet a half-written file.
  bool ok =
      fchmod(f.fd, 0600) == 0 &&
      write(f.fd, fresh.key.data(), fresh.key.size()) == static_cast<ssize_t>(fresh.key.size()) &&
      fsync(f.fd) == 0;
  // link does not replace an existing name, as rename would. EEXIST means another process was
  // first: that counts as success, and this key goes away with its temporary name.
  if (ok && link(tmpPath.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  unlink(tmpPath.c_str());
  if (!ok) throw ProtectError("Cannot write the key file " + path);
}

Key loadKey(bool create) {
  std::string dir = protect_key_dir();
  if (dir.empty()) throw ProtectError("No home directory for the key file");
  std::string path = dir + "/" + kKeyFileName;
  if (create) makeKeyDir(dir);
  checkKeyDir(dir);
  if (auto key = readKeyFile(path)) return *key;
  // A key made now could not decrypt what another one encrypted, so only encryption may create
  // one.
  if (!create) throw ProtectError("No key file");
  createKeyFile(dir, path);
  // The key is read back because the file in place may hold another process's key, not the one
  // just generated here.
  if (auto key = readKeyFile(path)) return *key;
  throw ProtectError("The key file " + path + " vanished");
}

std::string base64Encode(const unsigned char* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
      .toBase64()
      .toStdString();
}

std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
  // Padded base64 comes in groups of four characters, so another length means a cut or altered
  // text. The strict option below makes foreign characters an error where Qt would otherwise skip
  // them.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray& bytes = decoded.decoded;
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// libgcrypt: Qt's D-Bus library already brings it in (through libsystemd), so secrets cost no
// library load at start-up. Initialised here unless a library in the process did it first.
bool gcryptReady() {
  // A local static runs the set-up once even when threads meet here, and keeps a failure for the
  // life of the process. gcry_check_version must precede the two control calls after it: it
  // initialises the library, and returns null when that is older than 1.8.0.
  static const bool ready = [] {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      if (!gcry_check_version("1.8.0")) return false;
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  return ready;
}

// AES-256-GCM under `key` with a 12-byte nonce.
struct Gcm {
  gcry_cipher_hd_t hd = nullptr;
  bool ok = false;
  Gcm(const Key& key, const unsigned char* nonce) {
    // The chain stops at the first step that fails and leaves `ok` false, so check it before using
    // `hd`. The destructor may still run then, as gcry_cipher_close accepts a null handle.
    ok = gcryptReady() && gcry_cipher_open(&hd, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) == 0 &&
         gcry_cipher_setkey(hd, key.data(), key.size()) == 0 &&
         gcry_cipher_setiv(hd, nonce, kNonceSize) == 0;
  }
  ~Gcm() { gcry_cipher_close(hd); }
  Gcm(const Gcm&) = delete;
  Gcm& operator=(const Gcm&) = delete;
};

}  // namespace

std::string protect_key_dir() {
  std::lock_guard lock(dirMutex());
  return dirOverride().empty() ? defaultKeyDir() : dirOverride();
}

void protect_set_key_dir(std::string dir) {
  std::lock_guard lock(dirMutex());
  dirOverride() = std::move(dir);
}

bool isProtected(std::string_view stored) {
  return stored.starts_with(kProtectMark);
}

std::string protect(std::string_view plain) {
  // The empty text needs neither key nor mark; unprotect hands it back as it is.
  if (plain.empty()) return "";
  KeyHolder k;
  k.key = loadKey(/*create=*/true);

  // Five bytes of text make a blob of 12 + 5 + 16 = 33 bytes, which is 44 base64 characters after
  // the mark. The nonce must be new for each call: GCM loses both secrecy and tamper detection
  // when one is used twice under the same key.
  std::vector<unsigned char> blob(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = blob.data();
  unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = cipher + plain.size();
  if (!fillRandom(nonce, kNonceSize)) throw ProtectError("No random source for a nonce");

  Gcm c(k.key, nonce);
  bool ok = c.ok &&
            gcry_cipher_encrypt(c.hd, cipher, plain.size(), plain.data(), plain.size()) == 0 &&
            gcry_cipher_gettag(c.hd, tag, kTagSize) == 0;
  if (!ok) throw ProtectError("Encryption failed");
  return std::string(kProtectMark) + base64Encode(blob.data(), blob.size());
}

std::string unprotect(std::string_view stored) {
  if (!isProtected(stored)) return std::string(stored);
  auto blob = base64Decode(stored.substr(kProtectMark.size()));
  // Below 28 bytes there is no room for nonce and tag, and the subtraction for cipherSize would
  // wrap around. A blob of 33 bytes leaves 33 - 12 - 16 = 5 of ciphertext.
  if (!blob || blob->size() < kNonceSize + kTagSize) return "";
  KeyHolder k;
  try {
    k.key = loadKey(/*create=*/false);
  } catch (const ProtectError&) {
    return "";
  }
  const unsigned char* nonce = blob->data();
  const unsigned char* cipher = nonce + kNonceSize;
  size_t cipherSize = blob->size() - kNonceSize - kTagSize;
  const unsigned char* tag = cipher + cipherSize;

  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  Gcm c(k.key, nonce);
  bool ok = c.ok && gcry_cipher_decrypt(c.hd, out, cipherSize, cipher, cipherSize) == 0 &&
            gcry_cipher_checktag(c.hd, tag, kTagSize) == 0;
  // Decryption fills `plain` before the tag is checked, so a wrong key or an altered blob leaves
  // unverified bytes there; they are wiped and not returned.
  if (!ok) {
    explicit_bzero(plain.data(), plain.size());
    return "";
  }
  return plain;
}

}  // namespace korvane::platform
