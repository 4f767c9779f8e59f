// The web page dialog's rules without a window: the page address, the
// markers read from the fetched HTML, the size kept to the screen, what a
// page makes the dialog do and what its "event:" links write.

#include "shell/web_page.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/ini.h"
#include "support/settings_file.h"

namespace {

// Fixed values, so that the addresses below can be compared whole. The braces fill version,
// language, edition and random number by position.
WebPageQuery Query() { return {"5.2.0", "EN", "linux", 4711}; }

TEST(WebPageAddress, KindsGiveTheirPathAndQueryInOrder) {
  EXPECT_EQ(BuildWebPageAddress(WebPageKind::UpdateCheck, "updates.example.org", Query()),
            "https://updates.example.org/embedded/"
            "update.shtml?version=5.2.0&lang=EN&edition=linux&randomNumber=4711");
  // The same page as for the check, with hideShowAgain=1 between lang and edition. The whole
  // string is compared, so the order of the keys counts too.
  EXPECT_EQ(
      BuildWebPageAddress(WebPageKind::UpdateCommand, "updates.example.org", Query()),
      "https://updates.example.org/embedded/update.shtml?version=5.2.0&lang=EN&hideShowAgain=1&edition=linux"
      "&randomNumber=4711");
  EXPECT_EQ(BuildWebPageAddress(WebPageKind::ImportantMessage, "updates.example.org", Query()),
            "https://updates.example.org/embedded/importantmsg.shtml?version=5.2.0&lang=EN&edition=linux"
            "&randomNumber=4711");
}

TEST(WebPageAddress, HostSettingForms) {
  struct Case {
    const char* setting;
    const char* start;  // of the address; nullptr: refused
  };
  const Case cases[] = {
      {"kestrum.example.org", "https://kestrum.example.org/embedded/"},
      {"https://kestrum.example.org", "https://kestrum.example.org/embedded/"},
      {"HTTPS://kestrum.example.org/",
       "https://kestrum.example.org/embedded/"},  // scheme in capitals, one slash
      {"127.0.0.1:8443", "https://127.0.0.1:8443/embedded/"},
      {"[::1]:8443", "https://[::1]:8443/embedded/"},
      {"http://kestrum.example.org", nullptr},  // plain HTTP is refused
      {"ftp://kestrum.example.org", nullptr},
      {"kestrum.example.org/evil?x=", nullptr},  // a path or query of its own
      {"user@kestrum.example.org", nullptr},
      {"kestrum.example.org:", nullptr},
      {"kestrum.example.org:99999", nullptr},
      {"kestrum example", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto address = BuildWebPageAddress(WebPageKind::UpdateCheck, c.setting, Query());
    // The message dereferences address, which is undefined for an empty optional. It is evaluated
    // only when the expectation fails, and then there is an address to show.
    if (c.start == nullptr) {
      EXPECT_FALSE(address) << c.setting << " gave " << *address;
    } else {
      ASSERT_TRUE(address) << c.setting;
      // rfind from position 0 can match only at the very start, so this is a starts-with test; the
      // path and query after it are left to the test above.
      EXPECT_EQ(address->rfind(c.start, 0), 0u) << *address;
    }
  }
}

TEST(WebPageAddress, QueryValuesCannotAddKeys) {
  WebPageQuery q = Query();
  // Put in as it stands, this would end the lang value at "D" and add a key E with the value x.
  // The search string below runs on to "&edition", which shows that the escaped text is the whole
  // value.
  q.language = "D&E=x";
  const auto address = BuildWebPageAddress(WebPageKind::UpdateCheck, "h.example", q);
  ASSERT_TRUE(address);
  EXPECT_NE(address->find("lang=D%26E%3Dx&edition"), std::string::npos) << *address;
}

TEST(WebPageAddress, CurrentQueryHasTheVersionAndADifferentNumberEachTime) {
  const WebPageQuery a = CurrentWebPageQuery();
  EXPECT_EQ(a.version, "5.2.0");
  EXPECT_EQ(a.edition, "linux");
  // Two draws a moment apart: the seed is the clock, so they differ.
  bool differs = false;
  // Stops at the first draw that differs from a, so a single chance repeat does not fail the test;
  // five equal ones in a row do.
  for (int i = 0; i < 5 && !differs; ++i) differs = CurrentWebPageQuery().randomNumber != a.randomNumber;
  EXPECT_TRUE(differs);
}

TEST(WebPageMarkers, SizeMarker) {
  struct Case {
    const char* html;
    // nullopt means no size at all: a marker with one good number and the other missing or too
    // large must not give half a size. 99999999999, for one, does not fit in 32 bits and has to be
    // refused, not wrapped.
    std::optional<PageSize> size;
  };
  const Case cases[] = {
      {"<body><p>x</p><!-- KESTRUM_BROWSER_WINDOW_SIZE=640,480--></body>", PageSize{640, 480}},
      // Near the very start of the body, with blanks before the numbers.
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE= 800, 600 --><p>x</p>", PageSize{800, 600}},
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=640x480 -->", std::nullopt},   // no comma
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=640, -->", std::nullopt},      // no height
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=-640,480 -->", std::nullopt},  // not unsigned
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=640,480", std::nullopt},       // never closed
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=99999999999,480 -->", std::nullopt},
      // The height is read only up to the next "-->".
      {"<!-- KESTRUM_BROWSER_WINDOW_SIZE=640 --> ,480", std::nullopt},
      {"<p>no marker</p>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWebPageMarkers(c.html).size, c.size) << c.html;
}

TEST(WebPageMarkers, StateAndMessageMarkers) {
  const WebPageMarkers latest = ReadWebPageMarkers("<!-- KESTRUM_RUNNING_LATEST_VERSION -->");
  EXPECT_TRUE(latest.latestVersion);
  EXPECT_FALSE(latest.updateAvailable);
  EXPECT_TRUE(ReadWebPageMarkers("x<!-- KESTRUM_UPDATE_AVAILABLE -->y").updateAvailable);
  // The markers must stand exactly so.
  EXPECT_FALSE(ReadWebPageMarkers("<!--KESTRUM_UPDATE_AVAILABLE-->").updateAvailable);

  // The marker and its number are reported apart, so a page with an unreadable id can be told from
  // a page with none: further down, DecideWebPage shows the first and ends the second unseen.
  const WebPageMarkers message = ReadWebPageMarkers("<p>Read me</p><!-- MESSAGEID=12-->");
  EXPECT_TRUE(message.hasMessageId);
  EXPECT_EQ(message.messageId, 12u);
  const WebPageMarkers unreadable = ReadWebPageMarkers("<!-- MESSAGEID=twelve -->");
  EXPECT_TRUE(unreadable.hasMessageId);
  EXPECT_FALSE(unreadable.messageId);
  EXPECT_FALSE(ReadWebPageMarkers("<p>none</p>").hasMessageId);
}

TEST(WebPageMarkers, AnyBytesAreRead) {
  std::string html;
  // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values, 16 times in 4096 steps. The
  // first is a zero byte, so a reader that stopped at zero would miss the marker at the end.
  for (int i = 0; i < 4096; ++i) html += static_cast<char>((i * 37) & 0xFF);
  html += "<!-- MESSAGEID=";  // cut off at the end
  const WebPageMarkers m = ReadWebPageMarkers(html);
  EXPECT_TRUE(m.hasMessageId);
  EXPECT_FALSE(m.messageId);
}

TEST(WebPageSize, KeptToTheScreen) {
  const PageSize screen{1280, 1000};
  // Inside the limits a size is unchanged; 5000 by 4000 is cut to the screen and 0 by 0 is raised
  // to 160 by 120. In the last case the two limits clash, and the lower one wins.
  EXPECT_EQ(ClampPageSize({640, 480}, screen), (PageSize{640, 480}));
  EXPECT_EQ(ClampPageSize({5000, 4000}, screen), (PageSize{1280, 1000}));
  EXPECT_EQ(ClampPageSize({0, 0}, screen), (PageSize{160, 120}));
  // A screen smaller than the smallest size still gets the smallest size.
  EXPECT_EQ(ClampPageSize({640, 480}, {100, 100}), (PageSize{160, 120}));
}

TEST(WebPageDecision, ByKindAndMarkers) {
  ScopedSettingsFile settings;
  // Three states for the cases below: 12 is stored as "1", 13 as "0" and 14 not at all. Only "1"
  // keeps a message from being shown again.
  ASSERT_TRUE(platform::ini::WriteString("IMPORTANTMESSAGES", "ImportantmessageID12", "1", g_SettingsFile));
  ASSERT_TRUE(platform::ini::WriteString("IMPORTANTMESSAGES", "ImportantmessageID13", "0", g_SettingsFile));
  struct Case {
    WebPageKind kind;
    const char* html;
    WebPageAction action;
  };
  const Case cases[] = {
      {WebPageKind::UpdateCheck, "<!-- KESTRUM_RUNNING_LATEST_VERSION -->", WebPageAction::EndUnseen},
      {WebPageKind::UpdateCheck, "<!-- KESTRUM_UPDATE_AVAILABLE -->", WebPageAction::Show},
      // Both: the latest-version marker wins.
      {WebPageKind::UpdateCheck, "<!-- KESTRUM_UPDATE_AVAILABLE --><!-- KESTRUM_RUNNING_LATEST_VERSION -->",
       WebPageAction::EndUnseen},
      {WebPageKind::UpdateCheck, "<p>neither</p>", WebPageAction::StayHidden},
      {WebPageKind::UpdateCommand, "<p>neither</p>", WebPageAction::Show},
      {WebPageKind::UpdateCommand, "<!-- KESTRUM_RUNNING_LATEST_VERSION -->", WebPageAction::Show},
      {WebPageKind::ImportantMessage, "<p>no id</p>", WebPageAction::EndUnseen},
      {WebPageKind::ImportantMessage, "<!-- MESSAGEID=12 -->", WebPageAction::EndUnseen},  // dismissed
      {WebPageKind::ImportantMessage, "<!-- MESSAGEID=13 -->", WebPageAction::Show},  // closed with close0
      {WebPageKind::ImportantMessage, "<!-- MESSAGEID=14 -->", WebPageAction::Show},  // new
      {WebPageKind::ImportantMessage, "<!-- MESSAGEID=x -->", WebPageAction::Show},   // id unknown
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideWebPage(c.kind, ReadWebPageMarkers(c.html), g_SettingsFile), c.action) << c.html;
}

TEST(WebPageEvents, UpdatePagesWriteAutoupdate) {
  ScopedSettingsFile settings;
  for (const WebPageKind kind : {WebPageKind::UpdateCheck, WebPageKind::UpdateCommand}) {
    // The value is the reverse of the digit in the event: close1 stores "0" and close0 stores "1".
    // The important message in the next test stores the digit unchanged.
    EXPECT_TRUE(HandleWebPageEvent(kind, "close1", std::nullopt, g_SettingsFile));
    EXPECT_EQ(platform::ini::ReadString("GENERAL", "Autoupdate", "", g_SettingsFile), "0");
    EXPECT_TRUE(HandleWebPageEvent(kind, "close0", std::nullopt, g_SettingsFile));
    EXPECT_EQ(platform::ini::ReadString("GENERAL", "Autoupdate", "", g_SettingsFile), "1");
    // Any other event leaves the dialog open and writes nothing.
    ASSERT_TRUE(platform::ini::DeleteKey("GENERAL", "Autoupdate", g_SettingsFile));
    EXPECT_FALSE(HandleWebPageEvent(kind, "download", std::nullopt, g_SettingsFile));
    // The default is "none" and not "", so a key that is gone can be told from a key with an empty
    // value.
    EXPECT_EQ(platform::ini::ReadString("GENERAL", "Autoupdate", "none", g_SettingsFile), "none");
  }
}

TEST(WebPageEvents, ImportantMessageWritesItsIdWhenKnownAndAlwaysEnds) {
  ScopedSettingsFile settings;
  EXPECT_TRUE(HandleWebPageEvent(WebPageKind::ImportantMessage, "close1", 12u, g_SettingsFile));
  EXPECT_EQ(platform::ini::ReadString("IMPORTANTMESSAGES", "ImportantmessageID12", "", g_SettingsFile), "1");
  EXPECT_TRUE(HandleWebPageEvent(WebPageKind::ImportantMessage, "close0", 7u, g_SettingsFile));
  EXPECT_EQ(platform::ini::ReadString("IMPORTANTMESSAGES", "ImportantmessageID7", "", g_SettingsFile), "0");
  EXPECT_TRUE(HandleWebPageEvent(WebPageKind::ImportantMessage, "close1", std::nullopt, g_SettingsFile));
  EXPECT_TRUE(HandleWebPageEvent(WebPageKind::ImportantMessage, "other", 9u, g_SettingsFile));
  // Only ids 12 and 7 have left a key. close1 without an id and the event "other" with id 9 both
  // ended the dialog above, and neither may add an entry.
  EXPECT_EQ(platform::ini::ReadSection("IMPORTANTMESSAGES", g_SettingsFile).size(), 2u);
}

TEST(WebPageSettings, DefaultsAndRange) {
  ScopedSettingsFile settings;
  WebPageSettings s = LoadWebPageSettings(g_SettingsFile);
  EXPECT_EQ(s.host, "kestrum.example.org");  // text 234
  EXPECT_EQ(s.caFile, "");
  EXPECT_EQ(s.timeoutSeconds, 30);
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "WebTimeout", "0", g_SettingsFile));
  // 0 is out of range and gives the default of 30, not the nearest allowed value.
  EXPECT_EQ(LoadWebPageSettings(g_SettingsFile).timeoutSeconds, 30);
  ASSERT_TRUE(platform::ini::WriteString("GENERAL", "WebTimeout", "5", g_SettingsFile));
  EXPECT_EQ(LoadWebPageSettings(g_SettingsFile).timeoutSeconds, 5);
}

}  // namespace
