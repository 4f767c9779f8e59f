#include "core/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(CodePage, DecodesEachCodePageOfTheRegulation) {
  struct Case {
    uint8_t codePage;
    uint8_t byte;
    const char* utf8;  // what the byte is in that character set
  };
  const Case cases[] = {
      {1, 0xE9, "\u00E9"},   // Latin-1 é
      {2, 0xB1, "\u0105"},   // Latin-2 ą
      {3, 0xF5, "\u0121"},   // Latin-3 ġ
      {5, 0xD0, "\u0430"},   // Cyrillic а
      {7, 0xE1, "\u03B1"},   // Greek α
      {9, 0xFD, "\u0131"},   // Turkish dotless ı
      {13, 0xE0, "\u0105"},  // Baltic ą
      {15, 0xA4, "\u20AC"},  // Latin-9 euro sign
      {16, 0xAA, "\u0218"},  // Latin-10 Ș
      {80, 0xC1, "\u0430"},  // KOI8-R а
      {85, 0xA4, "\u0454"},  // KOI8-U є
      {0, 0xE9, "\u00E9"},   // unknown code pages read as Latin-1
      {99, 0xA4, "\u00A4"}, {255, 0xFF, "\u00FF"},
  };
  for (const Case& c : cases) {
    const uint8_t text[] = {'A', c.byte, 'z'};
    EXPECT_EQ(DecodeCodePageText(c.codePage, text, 3), std::string("A") + c.utf8 + "z")
        << "code page " << int(c.codePage);
  }
}

TEST(CodePage, UndefinedByteBecomesReplacementCharacter) {
  // 0xA5 has no character in ISO-8859-3; the rest of the text survives.
  const uint8_t text[] = {'a', 0xA5, 'b'};
  EXPECT_EQ(DecodeCodePageText(3, text, 3), "a\uFFFDb");
}

TEST(CodePage, FieldIsTrimmedBeforeDecoding) {
  struct Case {
    const char* what;
    std::vector<uint8_t> field;
    uint8_t codePage;
    std::string expected;
  };
  const Case cases[] = {
      {"blank padding", {' ', 'N', 0xF6, ' ', ' '}, 1, "N\u00F6"},
      {"0xFF padding is not y-diaeresis", {0xFF, 0xFF, 'A', 'B', ' '}, 1, "AB"},
      {"all padding", {0xFF, 0xFF, 0xFF}, 1, ""},
      {"cut at NUL", {'A', 0, 'B'}, 5, "A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeTachographField(c.codePage, c.field.data(), c.field.size()), c.expected) << c.what;
  const uint8_t withCodePage[] = {5, 0xB8, 0xE2, 0x20};
  EXPECT_EQ(DecodeTachographString(withCodePage, 3), "\u0418\u0442");
}

}  // namespace
