// Addresses of the program's pages, the embedded file each one names, the
// page policy put in front of a page's markup, and the texts made safe for a
// page script or taken back from an "event:" address.

#include "core/page_content.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codepage.h"

namespace {

using pages::JsonQuote;
using pages::ResourceNameOfAddress;

TEST(PageContent, AddressesNameResourcesBelowTheHtmlFolder) {
  struct Case {
    const char* address;
    const char* resource;  // null: the address names no resource
  };
  const Case cases[] = {
      {"kestrum://html/SPEEDGRAPH.HTM", "html/SPEEDGRAPH.HTM"},
      {"KESTRUM://HTML/start.htm", "html/start.htm"},                // scheme and host in any case
      {"kestrum://html/img/zoom%20in.svg", "html/img/zoom in.svg"},  // escapes decoded
      {"kestrum://html/start.htm?x=1#top", "html/start.htm"},        // query and fragment dropped
      {"kestrum://html//a//b.png", "html/a/b.png"},                  // empty segments skipped
      {"kestrum://html/", nullptr},                                  // no name at all
      {"kestrum://html/../texts_en.txt", nullptr},                   // no way out of the folder
      {"kestrum://html/a/%2e%2e/b", nullptr},                        // not even escaped
      {"kestrum://html/./a", nullptr},
      {"kestrum://html/a%5Cb", nullptr},            // backslash
      {"kestrum://html/a%00b", nullptr},            // NUL
      {"kestrum://icons/kestrum_16.png", nullptr},  // only the html folder
      {"http://html/start.htm", nullptr},
      {"event:task1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto name = ResourceNameOfAddress(c.address);
    if (c.resource) {
      ASSERT_TRUE(name) << c.address;
      EXPECT_EQ(*name, c.resource) << c.address;
    } else {
      EXPECT_FALSE(name) << c.address << " gave " << name.value_or("");
    }
  }
  // An address made from a name leads back to it.
  for (const char* name : {"SPEEDGRAPH.HTM", "a b/c&d.png", "\xC3\xBC.htm", "100%.htm"})
    EXPECT_EQ(ResourceNameOfAddress(pages::PageAddress(name)), std::string("html/") + name) << name;
  EXPECT_EQ(pages::PageAddress("a b.htm"), "kestrum://html/a%20b.htm");
}

TEST(PageContent, FindsPagesExactlyThenWithoutLetterCase) {
  const auto exact = pages::FindPageResource("html/SPEEDSTATUS.HTM");
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->empty());
  const auto other = pages::FindPageResource("html/speedstatus.htm");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->data(), exact->data());
  EXPECT_FALSE(pages::FindPageResource("html/no-such-page.htm"));
  EXPECT_FALSE(pages::FindPageResource("html"));
}

TEST(PageContent, MimeTypesByExtension) {
  EXPECT_EQ(pages::MimeTypeOfName("html/START.HTM"), "text/html");
  EXPECT_EQ(pages::MimeTypeOfName("html/a.html"), "text/html");
  EXPECT_EQ(pages::MimeTypeOfName("html/zoomin.svg"), "image/svg+xml");
  EXPECT_EQ(pages::MimeTypeOfName("html/bluefade.GIF"), "image/gif");
  EXPECT_EQ(pages::MimeTypeOfName("html/x.png"), "image/png");
  EXPECT_EQ(pages::MimeTypeOfName("html/dir.htm/file"), "application/octet-stream");  // the folder's dot
  EXPECT_EQ(pages::MimeTypeOfName("html/noextension"), "application/octet-stream");
}

TEST(PageContent, PolicyComesBeforeAllOfThePagesMarkup) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(pages::kPagePolicy) + "\">";
  struct Case {
    const char* html;
    const char* expected;  // with @ where the policy goes
  };
  const Case cases[] = {
      {"<!DOCTYPE html><html><head></head></html>", "<!DOCTYPE html>@<html><head></head></html>"},
      {"\xEF\xBB\xBF  <!-- c --> <!doctype html>\n<p>", "\xEF\xBB\xBF  <!-- c --> <!doctype html>@\n<p>"},
      // A head tag inside a comment does not draw the policy into it.
      {"<!-- <head> --><html><head>", "@<!-- <head> --><html><head>"},
      {"<html><head><script>x='<head>'</script>", "@<html><head><script>x='<head>'</script>"},
      {"plain text", "@plain text"},
      {"", "@"},
      {"<!-- never closed <!DOCTYPE html>", "@<!-- never closed <!DOCTYPE html>"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    expected.replace(expected.find('@'), 1, meta);
    EXPECT_EQ(pages::InsertPagePolicy(c.html), expected) << c.html;
  }
  // The policy names no other source than the program's scheme.
  EXPECT_NE(std::string(pages::kPagePolicy).find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(std::string(pages::kPagePolicy).find("http"), std::string::npos);
  EXPECT_EQ(std::string(pages::kPagePolicy).find('*'), std::string::npos);
}

TEST(PageContent, JsonQuoteLeavesNothingAScriptOrParserCouldTakeAsCode) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script><b>&amp;'", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;\\u0027\""},
      {"line\nbreak\r\ttab\b\f", "\"line\\nbreak\\r\\ttab\\b\\f\""},
      {std::string("nul\0x\x1f\x7f", 7), "\"nul\\u0000x\\u001f\\u007f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},  // line ends in older script engines
      {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x9A", "\"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x9A\""},
      {"bad \xC3 end", "\"bad \xEF\xBF\xBD end\""},                  // a lead byte without its follower
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.json) << c.text;
}

TEST(PageContent, EveryByteStringQuotesToValidUtf8WithoutARawQuote) {
  // All two-byte strings: the literal is valid UTF-8, starts and ends with a
  // quote and has no unescaped quote, backslash or control byte inside.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char raw[2] = {static_cast<char>(a), static_cast<char>(b)};
      const std::string json = JsonQuote(std::string_view(raw, 2));
      ASSERT_EQ(pages::ValidUtf8(json), json);
      ASSERT_GE(json.size(), 2u);
      ASSERT_EQ(json.front(), '"');
      ASSERT_EQ(json.back(), '"');
      for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        ASSERT_GE(c, 0x20) << a << " " << b;
        ASSERT_NE(c, '"');
        ASSERT_NE(c, '<');
        if (c == '\\') ++i;  // an escape: its letter follows
      }
    }
  }
}

TEST(PageContent, PercentDecodeTakesEventAddressesBack) {
  EXPECT_EQ(pages::PercentDecode("status:Zoom%20in"), "status:Zoom in");
  EXPECT_EQ(pages::PercentDecode("M%C3%BCller%2B%3B"), "M\xC3\xBCller+;");
  EXPECT_EQ(pages::PercentDecode("100%"), "100%");  // no digits follow
  EXPECT_EQ(pages::PercentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(pages::PercentDecode("%FF%fe"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // bytes that are no text
  EXPECT_EQ(pages::PercentDecode("task1"), "task1");
}

TEST(PageContent, ScriptIdentifiers) {
  for (const char* name : {"showSpeedData", "_x", "$", "go2"})
    EXPECT_TRUE(pages::IsScriptIdentifier(name)) << name;
  for (const char* name : {"", "2go", "a.b", "f()", "a b", "alert(1);x", "\xC3\xBC"})
    EXPECT_FALSE(pages::IsScriptIdentifier(name)) << name;
}

// Control characters of a decoded text (a holder's name read from Latin-1
// carries C1 ones too) as their code in hex; letters of any script and
// bytes that only look alike stay.
TEST(PageContent, ControlCharactersShowAsTheirCode) {
  const std::pair<std::string, std::string> cases[] = {
      {"JANE\x1F"
       "X DO\x01"
       "E",
       "JANE<1F>X DO<01>E"},
      {std::string("A\0B", 3), "A<00>B"},
      {"\t\n\r", "<09><0A><0D>"},
      {"DEL\x7F", "DEL<7F>"},
      {DecodeCodePageText(1, reinterpret_cast<const uint8_t*>("N\x85X\x9F"), 4), "N<85>X<9F>"},
      // U+00A0 and U+00C2 are no control characters; a lone C2 at the end is
      // no character at all.
      {"\xC2\xA0\xC3\x82\xC2", "\xC2\xA0\xC3\x82\uFFFD"},
      {"\u0418\u0442 M\u00FCller", "\u0418\u0442 M\u00FCller"},
      {"", ""},
      // Bidirectional embeddings, overrides and isolates would draw what
      // follows in another order: "utf<U+202E>RLO.ddd" would read "utfddd.OLR".
      {"utf\u202ERLO.ddd", "utf<202E>RLO.ddd"},
      {"\u202A\u202B\u202C\u202D", "<202A><202B><202C><202D>"},
      {"a\u2066b\u2067c\u2068d\u2069", "a<2066>b<2067>c<2068>d<2069>"},
      // Their neighbours are ordinary characters.
      {"\u2029\u202F\u2065\u206A", "\u2029\u202F\u2065\u206A"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(pages::ShownText(text), shown) << text;
}

}  // namespace
