#pragma once
// The maker's web pages: the update check at start-up, the update page of
// the Check for Update command and the important message. What the web page
// dialog (shell/ui/web_dialog.h) does with a page, without any window: the
// page's address, the markers in its HTML that steer the dialog, what the
// dialog does once the page is there, and what its "event:" links write.
//
// The pages come from outside, so they are read as plain text: the markers
// are searched for in the fetched HTML, a size is kept to the screen, and the
// dialog acts only on links whose address begins with "event:".
//
// Settings ([GENERAL] of the settings file):
//   "WebHost"     the maker's web server, "host" or "host:port", optionally
//                 written with "https://" in front (default text 234); any
//                 other scheme, plain "http://" too, is refused
//   "WebCAFile"   a file of trusted CA certificates (PEM); empty: the
//                 system's own store
//   "WebTimeout"  seconds a fetch may take in all (default 30, 1 to 300)
//   "Autoupdate"  the update check at start-up (default 1); written by the
//                 update pages' close links
// and [IMPORTANTMESSAGES] "ImportantmessageID%u" = 1 for a message the user
// dismissed for good.

#include <optional>
#include <string>
#include <string_view>

#include "shell/web_fetch.h"

// The page kinds, by the numbers the callers use.
enum class WebPageKind : int {
  UpdateCheck = 0,       // start-up: shown only when an update exists
  UpdateCommand = 5,     // the Check for Update command: always shown
  ImportantMessage = 7,  // start-up: shown unless dismissed for good
};

// The caption text number of a kind: 1563 "Kestrum", 1562 "Kestrum Update",
// 1566 "Kestrum Important Messages".
int WebPageCaptionText(WebPageKind kind);

// ---- settings ------------------------------------------------------------------

inline constexpr const char* kWebSection = "GENERAL";
inline constexpr const char* kImportantMessagesSection = "IMPORTANTMESSAGES";
inline constexpr int kDefaultWebTimeoutSeconds = 30;

struct WebPageSettings {
  std::string host;    // [GENERAL] WebHost as stored
  std::string caFile;  // [GENERAL] WebCAFile
  int timeoutSeconds = kDefaultWebTimeoutSeconds;
};
WebPageSettings LoadWebPageSettings(const std::string& settingsFile);

// ---- the address ----------------------------------------------------------------

// The query values of a page's address.
struct WebPageQuery {
  std::string version;   // "5.2.0"
  std::string language;  // two-letter code
  std::string edition;
  unsigned randomNumber = 0;
};

// The values for now: the program's version ("%u.%u.%u" of the product
// version), the text table's language code, this build's edition and one
// fresh pseudo-random number, so that no cached copy is shown.
WebPageQuery CurrentWebPageQuery();

// "https://" + host + the kind's path and query: "/embedded/update.shtml"
// (kinds 0 and 5, kind 5 with "hideShowAgain=1" after the language) or
// "/embedded/importantmsg.shtml" (kind 7), the keys "version", "lang",
// ["hideShowAgain",] "edition" and "randomNumber" in this order, values
// percent-encoded where they hold anything but letters, digits and "-._~".
// Nothing when the host setting is refused: another scheme than https, or
// anything but a host name or address and an optional port.
std::optional<std::string> BuildWebPageAddress(WebPageKind kind, const std::string& hostSetting,
                                               const WebPageQuery& query);

// ---- the markers -------------------------------------------------------------------

inline constexpr std::string_view kSizeMarker = "<!-- KESTRUM_BROWSER_WINDOW_SIZE=";
inline constexpr std::string_view kLatestVersionMarker = "<!-- KESTRUM_RUNNING_LATEST_VERSION -->";
inline constexpr std::string_view kUpdateAvailableMarker = "<!-- KESTRUM_UPDATE_AVAILABLE -->";
inline constexpr std::string_view kMessageIdMarker = "<!-- MESSAGEID=";

struct PageSize {
  int width = 0;
  int height = 0;
  bool operator==(const PageSize&) const = default;
};

// The size of a page without a size marker.
inline constexpr PageSize kDefaultPageSize{400, 300};

struct WebPageMarkers {
  // The size marker's "width,height": two unsigned decimals, blanks allowed
  // before each; nothing when the marker is missing or either number cannot
  // be read (or is beyond 100000).
  std::optional<PageSize> size;
  bool latestVersion = false;
  bool updateAvailable = false;
  bool hasMessageId = false;
  // The message id after "<!-- MESSAGEID=", up to the next "-->"; nothing
  // (unknown) when it cannot be read.
  std::optional<unsigned> messageId;
};

// Reads the markers anywhere in the HTML, taken as plain bytes.
WebPageMarkers ReadWebPageMarkers(std::string_view html);

// The size kept to the screen's work area (work: its width and height) and
// to at least 160 x 120, so a page cannot make the window larger than the
// screen or too small to be seen.
PageSize ClampPageSize(PageSize size, PageSize work);

// ---- what the dialog does ---------------------------------------------------------------

enum class WebPageAction {
  Show,        // the page is shown
  EndUnseen,   // the dialog ends without being shown
  StayHidden,  // neither: the dialog stays hidden and does not end
};

// What a page asks for once it is there:
// - update check: the latest-version marker ends it, else the update marker
//   shows it, else it stays hidden;
// - update command: shown;
// - important message: without the id marker it ends; with an id the user
//   dismissed for good ([IMPORTANTMESSAGES] "ImportantmessageID<id>" not 0)
//   it ends; otherwise (also with an id that cannot be read) it is shown.
WebPageAction DecideWebPage(WebPageKind kind, const WebPageMarkers& markers, const std::string& settingsFile);

// The key of a message's dismissal: "ImportantmessageID" + the id.
std::string ImportantMessageKey(unsigned id);

// What a link "event:" + rest does (rest: the address after "event:"):
// - update pages: rest containing "close1" writes [GENERAL] "Autoupdate" =
//   "0" and ends the dialog, "close0" writes "1" and ends it; anything else
//   does nothing;
// - important message: "close1" writes [IMPORTANTMESSAGES]
//   "ImportantmessageID<id>" = "1", "close0" writes "0", either only when the
//   id is known; the dialog ends at every event.
// True when the dialog ends.
bool HandleWebPageEvent(WebPageKind kind, const std::string& rest, std::optional<unsigned> messageId,
                        const std::string& settingsFile);

// What the Check for Update command's box says when its page could not be
// fetched: the cause, as far as it is known (text 1565 "Error - Server not
// available." for no connection or no answer; 1190 to 1194 for a refused
// certificate, a refused redirect, a page too long, an HTTP error and a web
// host setting that names no HTTPS server). "" for a page that came.
std::string WebFetchFailureText(const WebFetchResult& result, std::size_t maxBytes = kDefaultWebPageMaxBytes);
