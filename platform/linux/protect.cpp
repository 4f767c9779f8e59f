// AES-256-GCM through OpenSSL with a machine key file.

#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files.h"

namespace platform::protect {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// No secret the program keeps comes near this.
constexpr std::size_t kMaxText = 64 * 1024;

std::mutex g_keyMutex;  // one maker of the key file within the process

using Key = std::vector<unsigned char>;

// Reads the key: a plain file (never through a link) of exactly the key's
// size. One that others may read is narrowed to its owner.
std::optional<Key> ReadKey(const std::string& keyFile) {
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  Key key(kKeyBytes);
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeyBytes);
  if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::size_t got = 0;
  while (ok && got < kKeyBytes) {
    const ssize_t n = ::read(fd, key.data() + got, kKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return key;
}

// The key, made when there is none yet: written whole into a temporary file
// of mode 0600 and linked under its name, which never replaces a key that
// another process made meanwhile (then that one is used).
std::optional<Key> ReadOrMakeKey(const std::string& keyFile) {
  std::lock_guard lock(g_keyMutex);
  if (auto key = ReadKey(keyFile)) return key;
  struct stat st {};
  if (::lstat(keyFile.c_str(), &st) == 0) return std::nullopt;  // there, but no key: left alone
  Key key(kKeyBytes);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  std::string temp = keyFile + ".XXXXXX";
  const int fd = files::CreateNewFile(temp, true);
  if (fd < 0) return std::nullopt;
  const bool written =
      ::fchmod(fd, 0600) == 0 && files::WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(temp.c_str(), keyFile.c_str()) == 0;
  ::unlink(temp.c_str());
  if (!linked) return ReadKey(keyFile);
  // The key's name reaches the disk before a password protected with it
  // does: after a crash the settings file never holds a value no key opens.
  files::SyncFolder(files::FolderOf(keyFile));
  return key;
}

std::string Base64Encode(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return out;
}

std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > kMaxText) return std::nullopt;
  for (const char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
      return std::nullopt;
  std::vector<unsigned char> out(3 * text.size() / 4);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding as bytes.
  std::size_t size = static_cast<std::size_t>(n);
  if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const unsigned char* MarkBytes() { return reinterpret_cast<const unsigned char*>(kMark); }
int MarkLength() { return static_cast<int>(std::strlen(kMark)); }

}  // namespace

bool IsProtected(const std::string& text) { return text.rfind(kMark, 0) == 0; }

std::optional<std::string> Protect(const std::string& clear, const std::string& keyFile) {
  if (clear.size() > kMaxText) return std::nullopt;
  const auto key = ReadOrMakeKey(keyFile);
  if (!key) return std::nullopt;
  std::vector<unsigned char> out(kNonceBytes + clear.size() + kTagBytes);
  if (RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) != 1) return std::nullopt;
  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  int tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), out.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, MarkBytes(), MarkLength()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &n,
                        reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          out.data() + kNonceBytes + clear.size()) != 1)
    return std::nullopt;
  return std::string(kMark) + Base64Encode(out);
}

std::optional<std::string> Unprotect(const std::string& text, const std::string& keyFile) {
  if (!IsProtected(text)) return std::nullopt;
  const auto bytes = Base64Decode(text.substr(std::strlen(kMark)));
  if (!bytes || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
  std::optional<Key> key;
  {
    std::lock_guard lock(g_keyMutex);
    key = ReadKey(keyFile);
  }
  if (!key) return std::nullopt;
  const std::size_t size = bytes->size() - kNonceBytes - kTagBytes;
  std::string clear(size, '\0');
  std::vector<unsigned char> tag(bytes->end() - static_cast<long>(kTagBytes), bytes->end());
  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  int tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), bytes->data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, MarkBytes(), MarkLength()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &n,
                        bytes->data() + kNonceBytes, static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + n, &tail) != 1)
    return std::nullopt;
  return clear;
}

}  // namespace platform::protect
