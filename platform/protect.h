#pragma once
// Secrets kept in settings files (the SMTP password) in a protected form, in
// place of the system's data-protection service in machine scope: AES-256-GCM
// with a key of this machine's data root, kept in a key file of mode 0600
// that is made on first use.
//
// The protected text is the mark followed by Base64 of nonce (12 bytes),
// cipher text and tag (16 bytes); the mark is authenticated with it. A value
// without the mark is no protected value: callers take it as the clear
// secret that older settings files hold.

#include <optional>
#include <string>

namespace platform::protect {

// What every protected value begins with.
inline constexpr const char* kMark = "{protected}";

// True when text carries the mark (whether or not it opens).
bool IsProtected(const std::string& text);

// The protected form of clear under the key in keyFile (made when missing).
// Nothing when the key cannot be had or the encryption fails.
std::optional<std::string> Protect(const std::string& clear, const std::string& keyFile);

// The clear text of a protected value. Nothing when text has no mark, is not
// well formed, or does not open with this key (another machine's key, or
// changed text). The key file is never made here.
std::optional<std::string> Unprotect(const std::string& text, const std::string& keyFile);

}  // namespace platform::protect
