#pragma once
// What the program's own HTML pages need without a display: their addresses
// under the program's scheme, the embedded file an address names, the policy
// that keeps a shown page off the network, and texts made safe for a script
// (JSON string literals) or taken back from an address (percent escapes).
// The web view around them is CPageHost (core/ui/page_host.h).
//
// A page lives in resources/html and is built into the program; its address
// is "kestrum://html/" + its path below resources/html ("SPEEDGRAPH.HTM",
// "img/zoom.svg"). Names are matched exactly first, then without regard to
// letter case, as the pages' links were written for a file system that
// ignores case.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pages {

// The scheme of the program's own pages, and the host part that names the
// resources/html folder.
inline constexpr std::string_view kScheme = "kestrum";
inline constexpr std::string_view kPageRoot = "kestrum://html/";

// The address of a page or picture below resources/html: kPageRoot + the
// name, each byte outside [A-Za-z0-9-._~/] percent-escaped.
std::string PageAddress(std::string_view name);

// The embedded resource name ("html/SPEEDGRAPH.HTM") an address of the
// program's scheme names, with query and fragment dropped and percent
// escapes decoded; nothing for another scheme or host, an empty path, a "."
// or ".." segment, a backslash or a NUL byte.
std::optional<std::string> ResourceNameOfAddress(std::string_view address);

// The bytes of the embedded file of that resource name, by exact name, else
// by the first name equal without regard to ASCII letter case; nothing when
// there is none.
std::optional<std::span<const unsigned char>> FindPageResource(std::string_view resourceName);

// The MIME type a name's extension gives ("text/html" for .htm and .html);
// "application/octet-stream" for an extension not listed.
std::string MimeTypeOfName(std::string_view name);
bool IsHtmlName(std::string_view name);

// The content security policy of every page the program shows: scripts,
// styles, pictures and fonts only from the program's scheme (inline script
// and style allowed, as the pages are ours), pictures also as data:, and no
// connection, frame, object, media, base address or form target anywhere.
// Navigations are not covered by it; CPageHost vetoes those.
extern const std::string_view kPagePolicy;

// The policy of a page that came from the network: as kPagePolicy, but no
// script of the page runs at all (no inline script, no script file, no event
// attribute, no javascript: address). 'unsafe-eval' stays for the program's
// own calls into the page, which the web view wraps in an eval; with no
// script of the page running, nothing of the page can reach it.
extern const std::string_view kFetchedPagePolicy;

// The HTML with a <meta http-equiv="Content-Security-Policy"> holding the
// policy (kPagePolicy unless told) put in front of all of its markup: right
// after a leading doctype (and byte-order mark, blanks and comments before
// it), else at the very start. Nothing the document holds can come before it,
// so a comment or script cannot hide it from the parser; a policy the page
// brings of its own can only narrow it further.
std::string InsertPagePolicy(std::string_view html, std::string_view policy = kPagePolicy);

// ---- texts ------------------------------------------------------------------

// The text as valid UTF-8: each byte that does not begin a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF included)
// becomes U+FFFD.
std::string ValidUtf8(std::string_view text);
// The text as a list draws it: valid UTF-8 (as above), with each control
// character (C0, DEL, C1) and each bidirectional embedding, override or
// isolate (U+202A to U+202E, U+2066 to U+2069) shown by its code in hex, as
// the decoder's tree shows such bytes ("X\nY" is "X<0A>Y", U+202E is
// "<202E>"), never acted on.
std::string ShownText(std::string_view text);

// The text as a JSON string literal, quotes included, that is also a safe
// JavaScript literal: quote, backslash and control characters escaped, and
// '<', '>', '&', '\'', U+2028 and U+2029 written as \u escapes. Invalid UTF-8
// becomes U+FFFD.
std::string JsonQuote(std::string_view text);

// Percent escapes (%XX, either letter case) decoded; a '%' not followed by
// two hexadecimal digits stays as it is. The result is made valid UTF-8.
std::string PercentDecode(std::string_view text);

// Whether the text is a JavaScript identifier of ASCII letters, digits, '_'
// and '$' not starting with a digit (the page functions a host may call).
bool IsScriptIdentifier(std::string_view name);

}  // namespace pages
