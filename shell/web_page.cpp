/*
 * Works out which web page to ask for, what the fetched HTML says and what the dialog then does,
 * without touching a window. BuildWebPageAddress turns the host setting and the query values into
 * an address; once FetchWebPage has brought the page, ReadWebPageMarkers condenses its HTML into
 * flags and numbers, and DecideWebPage picks the action from those. HandleWebPageEvent stores the
 * user's answer in the settings file, where DecideWebPage finds a message's dismissal under the
 * same ImportantMessageKey.
 */
#include "shell/web_page.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/settings.h"
#include "core/text_table.h"
#include "platform/ini.h"

namespace {

// The edition this build tells the maker's server.
constexpr const char* kEdition = "linux";

// Every byte but letters, digits and "-._~" as a percent escape.
std::string PercentEncode(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port"; nothing else (no user, path,
// query or blank), so the setting can only ever name a server.
bool IsHostAndPort(std::string_view text) {
  if (text.empty()) return false;
  std::string_view host = text;
  std::string_view port;
  // An IPv6 address holds colons of its own, so the brackets decide where the port begins:
  // "[::1]:8443" gives port "8443".
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close < 2) return false;
    for (const char c : text.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
    // The bracketed address is checked already; emptied, it passes the loop below, which would
    // refuse its colons.
    host = {};
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    // Splitting at the first colon refuses an IPv6 address without brackets: "::1" leaves an empty
    // host, and "fe80::1" leaves the port ":1", which fails the digit check.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return false;
  }
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  if (text.front() != '[' && host.empty()) return false;
  // At most five digits reach std::stoi, so it cannot overflow; 65535 passes and 65536 is refused.
  if (port.size() > 5) return false;
  for (const char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return port.empty() || std::stoi(std::string(port)) <= 65535;
}

// An unsigned decimal after optional blanks, as "%u" reads it, but nothing
// when no digit follows or the value runs beyond limit.
std::optional<unsigned> ReadUnsigned(std::string_view text, std::size_t& pos, unsigned limit) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && text[pos] == '+') ++pos;
  const std::size_t start = pos;
  unsigned long long value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    // Checked after every digit, so the value cannot grow until it wraps: with a limit of 100000,
    // "1000000" is refused at its seventh digit.
    if (value > limit) return std::nullopt;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return static_cast<unsigned>(value);
}

// The text between the end of the marker and the next "-->" after it.
std::optional<std::string_view> MarkerValue(std::string_view html, std::string_view marker) {
  const std::size_t at = html.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t end = html.find("-->", start);
  if (end == std::string_view::npos) return std::nullopt;
  return html.substr(start, end - start);
}

// Low enough that the casts to int in ReadWebPageMarkers lose nothing.
constexpr unsigned kLargestSize = 100000;

}  // namespace

int WebPageCaptionText(WebPageKind kind) {
  switch (kind) {
    case WebPageKind::UpdateCommand:
      return 1562;
    case WebPageKind::ImportantMessage:
      return 1566;
    case WebPageKind::UpdateCheck:
      break;
  }
  return 1563;
}

WebPageSettings LoadWebPageSettings(const std::string& settingsFile) {
  WebPageSettings s;
  s.host = platform::ini::ReadString(kWebSection, "WebHost", g_TextTable.GetText(234), settingsFile);
  s.caFile = platform::ini::ReadString(kWebSection, "WebCAFile", "", settingsFile);
  const int timeout =
      platform::ini::ReadInt(kWebSection, "WebTimeout", kDefaultWebTimeoutSeconds, settingsFile);
  // A value out of range falls back to the default, not to the nearest bound: 0 and 301 both give
  // 30.
  s.timeoutSeconds = timeout >= 1 && timeout <= 300 ? timeout : kDefaultWebTimeoutSeconds;
  return s;
}

WebPageQuery CurrentWebPageQuery() {
  WebPageQuery q;
  unsigned major = 0, minor = 0, patch = 0, build = 0;
  // The numbers are separated by commas here and by dots in the address. Parts that cannot be read
  // stay 0, so "5,2" gives "5.2.0"; the fourth number is not sent.
  std::sscanf(GetProductVersion().c_str(), "%u,%u,%u,%u", &major, &minor, &patch, &build);
  q.version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  q.language = g_TextTable.GetLanguageCode();
  q.edition = kEdition;
  std::mt19937 generator(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  q.randomNumber = static_cast<unsigned>(generator());
  return q;
}

std::optional<std::string> BuildWebPageAddress(WebPageKind kind, const std::string& hostSetting,
                                               const WebPageQuery& query) {
  std::string_view host = hostSetting;
  if (StartsWithNoCase(host, "https://")) {
    host.remove_prefix(8);
  } else if (host.find("://") != std::string_view::npos) {
    return std::nullopt;  // plain http or any other scheme
  }
  if (!host.empty() && host.back() == '/') host.remove_suffix(1);
  if (!IsHostAndPort(host)) return std::nullopt;

  std::string address = "https://" + std::string(host);
  address +=
      kind == WebPageKind::ImportantMessage ? "/embedded/importantmsg.shtml" : "/embedded/update.shtml";
  address += "?version=" + PercentEncode(query.version);
  address += "&lang=" + PercentEncode(query.language);
  if (kind == WebPageKind::UpdateCommand) address += "&hideShowAgain=1";
  address += "&edition=" + PercentEncode(query.edition);
  address += "&randomNumber=" + std::to_string(query.randomNumber);
  return address;
}

WebPageMarkers ReadWebPageMarkers(std::string_view html) {
  WebPageMarkers m;
  if (const auto value = MarkerValue(html, kSizeMarker)) {
    std::size_t pos = 0;
    const auto width = ReadUnsigned(*value, pos, kLargestSize);
    // The comma must follow the width's last digit directly: "640, 480" is read as 640 by 480,
    // while "640 ,480" gives no size. Text after the height is ignored.
    if (width && pos < value->size() && (*value)[pos] == ',') {
      ++pos;
      if (const auto height = ReadUnsigned(*value, pos, kLargestSize))
        m.size = PageSize{static_cast<int>(*width), static_cast<int>(*height)};
    }
  }
  m.latestVersion = html.find(kLatestVersionMarker) != std::string_view::npos;
  m.updateAvailable = html.find(kUpdateAvailableMarker) != std::string_view::npos;
  // Kept apart from the id: a marker holding "abc", or one without its "-->", still counts as a
  // message, which DecideWebPage shows although its dismissal cannot be stored.
  m.hasMessageId = html.find(kMessageIdMarker) != std::string_view::npos;
  if (const auto value = MarkerValue(html, kMessageIdMarker)) {
    std::size_t pos = 0;
    // With this limit an id too large for 32 bits becomes unknown instead of wrapping round to
    // another message's id.
    m.messageId = ReadUnsigned(*value, pos, 0xFFFFFFFFu);
  }
  return m;
}

PageSize ClampPageSize(PageSize size, PageSize work) {
  constexpr PageSize kSmallest{160, 120};
  const auto clamp = [](int value, int low, int high) {
    // The lower bound wins when the work area is smaller than 160 by 120. In a work area of 1280
    // by 720, a page asking for 2000 by 90 gets 1280 by 120.
    return std::max(low, std::min(value, std::max(low, high)));
  };
  return {clamp(size.width, kSmallest.width, work.width), clamp(size.height, kSmallest.height, work.height)};
}

std::string ImportantMessageKey(unsigned id) { return "ImportantmessageID" + std::to_string(id); }

WebPageAction DecideWebPage(WebPageKind kind, const WebPageMarkers& markers,
                            const std::string& settingsFile) {
  switch (kind) {
    case WebPageKind::UpdateCheck:
      if (markers.latestVersion) return WebPageAction::EndUnseen;
      return markers.updateAvailable ? WebPageAction::Show : WebPageAction::StayHidden;
    case WebPageKind::UpdateCommand:
      return WebPageAction::Show;
    case WebPageKind::ImportantMessage:
      if (!markers.hasMessageId) return WebPageAction::EndUnseen;
      // The settings file is read only for a known id; the default of 0 means not dismissed, so a
      // message keeps appearing until "close1" stores "1".
      if (markers.messageId &&
          platform::ini::ReadInt(kImportantMessagesSection, ImportantMessageKey(*markers.messageId), 0,
                                 settingsFile) != 0)
        return WebPageAction::EndUnseen;
      return WebPageAction::Show;
  }
  return WebPageAction::EndUnseen;
}

bool HandleWebPageEvent(WebPageKind kind, const std::string& rest, std::optional<unsigned> messageId,
                        const std::string& settingsFile) {
  const bool close1 = rest.find("close1") != std::string::npos;
  const bool close0 = !close1 && rest.find("close0") != std::string::npos;
  if (kind == WebPageKind::ImportantMessage) {
    if ((close1 || close0) && messageId)
      platform::ini::WriteString(kImportantMessagesSection, ImportantMessageKey(*messageId),
                                 close1 ? "1" : "0", settingsFile);
    return true;
  }
  if (!close1 && !close0) return false;
  // The value is the reverse of the link's digit: "close1" turns the start-up check off with "0",
  // while for a message it stores "1" as dismissed.
  platform::ini::WriteString(kWebSection, "Autoupdate", close1 ? "0" : "1", settingsFile);
  return true;
}

std::string WebFetchFailureText(const WebFetchResult& result, std::size_t maxBytes) {
  if (result.ok) return {};
  const auto detail = [&result] { return result.detail.empty() ? std::string("?") : result.detail; };
  switch (result.trouble) {
    case WebFetchTrouble::Certificate:
      return g_TextTable.FormatText(1190, detail());
    case WebFetchTrouble::Redirect:
      return g_TextTable.FormatText(1191, detail());
    case WebFetchTrouble::TooLong:
      // Whole kilobytes, rounded down: the default limit of 1 << 20 bytes gives 1024. The result
      // does not carry the limit, so maxBytes has to be the one the fetch ran with.
      return g_TextTable.FormatText(1192, static_cast<unsigned>(maxBytes / 1024));
    case WebFetchTrouble::HttpStatus:
      return g_TextTable.FormatText(1193, static_cast<unsigned>(result.httpStatus));
    case WebFetchTrouble::NotHttps:
      return g_TextTable.FormatText(1194, detail());
    // Connection, Cancelled and a failure left at None share the general text.
    default:
      return g_TextTable.GetText(1565);
  }
}
