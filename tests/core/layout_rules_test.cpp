/*
 * Checks the rules for column widths, shortened texts, menu labels and default file extensions,
 * which are plain functions of their arguments. The width rules take the measuring function as a
 * parameter, so the tests need no window or real font and the expected pixels can be worked out by
 * hand. Lengths are counted in UTF-8 characters, not bytes.
 */
#include "core/layout_rules.h"

#include <gtest/gtest.h>

namespace {

// A font where every character is 7 pixels wide.
int Measure7(const std::string& text) { return 7 * static_cast<int>(Utf8Length(text)); }

// Expected widths are written as their parts: the wider of the letters and the header, then the
// extras, then 20. For "Started", 7 characters give 49, which beats 2 letters at 14, and 49 + 30 +
// 20 is 99. A fill column and a centred icon skip this sum.
TEST(ColumnWidthRule, Cases) {
  struct Case {
    const char* what;
    int chars;
    ColumnKind kind;
    int flags, padding;
    std::string header;
    int expected;
  } cases[] = {
      {"fill stays", -2, ColumnKind::Left, 0, 0, "Date", -2},
      {"centred icon is 50", 10, ColumnKind::CentredIcon, 0, 0, "Date", 50},
      {"letters wider than header", 10, ColumnKind::Left, 0, 0, "Date", 70 + 20},
      {"20-char header in a 5-char column", 5, ColumnKind::Left, 0, 0, std::string(20, 'h'), 140 + 20},
      {"header padding adds 24", 1, ColumnKind::Left, 0, 1, "Date", 28 + 24 + 20},
      {"activity column adds 30", 10, ColumnKind::ActivityIcon, 0, 0, "Act", 70 + 30 + 20},
      {"flag bit 1 adds 30", 2, ColumnKind::Left, 2, 0, "Started", 49 + 30 + 20},
      {"zero characters measure the header", 0, ColumnKind::Right, 0, 0, "abc", 21 + 20},
  };
  for (const auto& c : cases) {
    const ColumnSpec column{c.kind, 1, 80, c.flags, c.padding};
    EXPECT_EQ(ColumnWidthForChars(c.chars, column, c.header, Measure7), c.expected) << c.what;
  }
}

TEST(ColumnWidthRule, StoredWidthBelowOneTakesTheDefaultButFillStays) {
  EXPECT_EQ(ResolveColumnWidth(120, 80), 120);
  EXPECT_EQ(ResolveColumnWidth(0, 80), 80);
  // -1 counts as not set while -2 is the fill value, so the test for fill has to come before the
  // test for a width below one.
  EXPECT_EQ(ResolveColumnWidth(-1, 80), 80);
  // The fill value from the defaults table ("DSPR-CARD3-CH-WIDTH0" = -2) must
  // reach the list; replacing it by the pixel default lost the fill.
  EXPECT_EQ(ResolveColumnWidth(kColumnFill, 80), kColumnFill);
  EXPECT_EQ(ResolveColumnWidth(0, kColumnFill), kColumnFill);
}

// Each round makes the text one character shorter, dots included. "Availability" is 84 pixels
// wide; 50 pixels hold 7 characters, 49 pixels, which leaves "Avai...". Exactly 49 still fits
// "Driving".
TEST(FitTextWithEllipsis, Cases) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {"fits", "Driving", 49, "Driving"},
      {"one round", "Driving", 48, "Dri..."},
      {"several rounds", "Availability", 50, "Avai..."},
      {"stops at four characters", "Availability", 1, "A..."},
      {"four characters never shrink", "Work", 1, "Work"},
      {"empty", "", 0, ""},
      {"umlauts count as characters", "Überstunden", 49, "Über..."},
  };
  for (const auto& c : cases) EXPECT_EQ(FitTextWithEllipsis(c.text, c.width, Measure7), c.expected) << c.what;
}

// A text fits if its width plus a margin of 10 is no more than the pane: "Ready" needs 35 + 10 =
// 45. The file name case ends at 16 characters, 112 + 10 = 122. With keepEnd the characters go
// from the front and the dots lead.
TEST(ShortenStatusText, Cases) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    bool keepEnd;
    std::string expected;
  } cases[] = {
      {"fits with the margin", "Ready", 45, false, "Ready"},
      {"first pass drops four", "Importing files", 108, false, "Importing f..."},
      {"keep end keeps the file name", "/home/x/card/C_1.DDD", 122, true, ".../card/C_1.DDD"},
      {"pane narrower than the dots ends", "Importing files", 5, false, "..."},
      {"keep end in a tiny pane ends too", "/a/b/c", 0, true, "..."},
      {"three characters are left alone", "abc", 1, false, "abc"},
      {"four characters go to dots", "abcd", 1, false, "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenStatusText(c.text, c.width, c.keepEnd, Measure7), c.expected) << c.what;
  }
}

// Three characters are not shortened further, which is what ends the loop when no width could ever
// be enough.
TEST(ShortenStatusText, NegativeWidthEndsWithDots) {
  // A pane with no room at all (a frame being shrunk to nothing).
  EXPECT_EQ(ShortenStatusText(std::string(500, 'x'), -100, false, Measure7), "...");
}

// Pairs are taken from left to right, so four ampersands give two. A single one stays, even as the
// last character, where there is no next one to compare.
TEST(MenuEscapes, DoubleAmpersandShowsOnce) {
  EXPECT_EQ(StripMenuEscapes("Load&&Unload"), "Load&Unload");
  EXPECT_EQ(StripMenuEscapes("A&&&&B"), "A&&B");
  EXPECT_EQ(StripMenuEscapes("Fish & Chips"), "Fish & Chips");
  EXPECT_EQ(StripMenuEscapes("&&"), "&");
  EXPECT_EQ(StripMenuEscapes("end&"), "end&");
}

TEST(DefaultExtension, OnlyANameWithoutOneGetsIt) {
  struct Case {
    const char* what;
    const char* path;
    const char* extension;
    const char* expected;
  };
  // Only a dot inside the last part of the path, and not as its first character, counts as the
  // start of an extension.
  const Case cases[] = {
      {"typed without an extension", "/home/a/report", "csv", "/home/a/report.csv"},
      {"the extension given with its dot", "/home/a/report", ".txt", "/home/a/report.txt"},
      {"a name with an extension of its own", "/home/a/report.tsv", "csv", "/home/a/report.tsv"},
      {"a dot in a folder is not the name's", "/home/a.b/report", "csv", "/home/a.b/report.csv"},
      {"a leading dot is no extension", "/home/a/.report", "csv", "/home/a/.report.csv"},
      {"no default extension", "/home/a/report", "", "/home/a/report"},
      {"no name: a folder", "/home/a/", "csv", "/home/a/"},
      {"a bare name", "report", "csv", "report.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.what;
}

// The text has 4 characters in 7 bytes, so cutting by bytes would split a letter.
TEST(Utf8Parts, HeadAndTailCountCharacters) {
  EXPECT_EQ(Utf8Length("aÄb€"), 4u);
  EXPECT_EQ(Utf8Head("aÄb€", 2), "aÄ");
  EXPECT_EQ(Utf8Tail("aÄb€", 1), "€");
  EXPECT_EQ(Utf8Tail("ab", 5), "ab");
  // Stray continuation bytes still split somewhere, never out of range.
  const std::string junk = "\x80\x80\xC3";
  EXPECT_EQ(Utf8Head(junk, 0), "");
  EXPECT_LE(Utf8Length(junk), junk.size());
}

}  // namespace
