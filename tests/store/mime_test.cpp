/*
 * Checks the mail-building functions at two levels: first the separate encoders for bodies, header
 * text and dates, then whole messages assembled by mime::BuildMessage. The encoder tests mostly
 * run small tables of input and expected output, and decode the result again where losing no byte
 * matters more than the exact cuts. The message tests share a fixture that prepares date, sender,
 * recipient and subject, writes attachments to a temporary folder and passes a fixed number that
 * ends up in the boundaries, so the expected text can be written out literally.
 */
#include "store/mime.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/base64.h"
#include "support/temp_folder.h"

namespace {

// A tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. The weekday
// field stays 0, which means Sunday; tests that expect "Tue" or "Thu" therefore also show that the
// weekday is worked out from the date and not read from the field.
std::tm Day(int year, int month, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// Undoes quoted-printable, to check that the encoding keeps every byte.
std::string FromQuotedPrintable(const std::string& qp) {
  std::string out;
  for (std::size_t i = 0; i < qp.size(); ++i) {
    if (qp[i] != '=') {
      out += qp[i];
    } else if (qp.compare(i, 3, "=\r\n") == 0) {
      // A soft line break stands for no byte of the original, so nothing is appended. Skipping two
      // here plus the loop's own step passes all three characters.
      i += 2;
    } else {
      // The two hex digits after the equals sign give one byte: "3D" becomes 61, the equals sign
      // itself. std::stoi throws if no hex digit follows, so a malformed escape fails the test
      // with an exception.
      out += static_cast<char>(std::stoi(qp.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

// Splits at CR LF only; a lone CR or LF stays inside its line. The rest after the last break is
// added even when empty, so the result has at least one element, and text ending in CR LF yields
// an empty last one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(text.substr(start, p - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(MimeEncoding, ChoiceFollowsTheBytes) {
  // The cast keeps the low eight bits, so the multiples of 7 run round the byte range and include
  // a zero byte, control characters and values above 127.
  const std::string binary100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>(i * 7);
    return s;
  }();
  // The limit sits between 77 and 78 characters per line, and a lone LF ends a line too. The
  // umlaut text has 71 bytes, so its length does not force another encoding. Its literal is split
  // because a hex escape takes in every hex digit that follows: \x9F directly before an "e" would
  // be read as one longer escape.
  struct Case {
    std::string bytes;
    PartEncoding expected;
    const char* why;
  } cases[] = {
      {"", PartEncoding::SevenBit, "empty"},
      {"Hello\r\nWorld\r\n", PartEncoding::SevenBit, "pure ASCII"},
      {std::string(77, 'a') + "\r\n" + std::string(77, 'b'), PartEncoding::SevenBit, "lines of 77"},
      {std::string(78, 'a') + "\r\nshort", PartEncoding::QuotedPrintable, "a line of 78"},
      {"short\n" + std::string(90, 'a'), PartEncoding::QuotedPrintable, "long last line after LF"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e aus der Fahrzeugflotte, bitte pr\xC3\xBC"
       "fen Sie die Dateien im Anhang",
       PartEncoding::EightBit, "a few UTF-8 letters"},
      {binary100, PartEncoding::Base64, "binary"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime::ChooseEncoding(c.bytes), c.expected) << c.why;
}

// A line holds at most 76 characters, and the break character stays at the end of the line it
// closes. With a space as the 60th character the cut falls after 60; with the first space as the
// 81st there is nothing to cut at in time, so the line is cut hard at 76. CR LF counts as one
// break, not two.
TEST(MimeEncoding, WrapCutsAtBreakCharacters) {
  const std::string letters(100, 'x');
  const std::string at60 = std::string(59, 'a') + " " + std::string(40, 'b');
  const std::string eighty = std::string(80, 'a') + " abc";
  struct Case {
    std::string in;
    std::string out;
    const char* why;
  } cases[] = {
      {letters, letters.substr(0, 76) + "\r\n" + letters.substr(76), "no break character"},
      {eighty, eighty.substr(0, 76) + "\r\n" + eighty.substr(76), "break only after the 76th"},
      {at60, at60.substr(0, 60) + "\r\n" + at60.substr(60), "space as the 60th character"},
      {std::string(75, 'a') + "-" + "bbbb", std::string(75, 'a') + "-\r\nbbbb", "76th is a break"},
      {"one\ntwo\rthree\r\nfour", "one\r\ntwo\r\nthree\r\nfour", "every break becomes CR LF"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime::Wrap(c.in), c.out) << c.why;
}

// A space or tab at the end of a line must be escaped, since mail systems may strip trailing white
// space.
TEST(MimeEncoding, QuotedPrintableKeepsEveryByteInShortLines) {
  EXPECT_EQ(mime::QuotedPrintable("a=b"), "a=3Db");
  EXPECT_EQ(mime::QuotedPrintable("ends in space \r\nnext"), "ends in space=20\r\nnext");
  EXPECT_EQ(mime::QuotedPrintable("tab\t"), "tab=09");
  // These inputs crowd the limit of 76, which includes the equals sign of a soft break. After 73
  // letters "=C3" would end exactly at 76 and leave no room for that sign, so the escape has to
  // move to the next line whole. None of the inputs contains a CR LF, so each one in the output
  // comes from the encoder.
  const std::string inputs[] = {
      std::string(200, 'q'),
      std::string(73, 'a') + "\xC3\xA9" + std::string(20, 'z'),  // escape where the cut would fall
      std::string(74, 'a') + "==" + std::string(10, 'z'),
      std::string(75, 'a') + " ",  // escaping the space makes the line too long
      "mixed \x01\x7F\xFF end",
  };
  for (const auto& in : inputs) {
    const std::string qp = mime::QuotedPrintable(in);
    for (const auto& line : Lines(qp)) EXPECT_LE(line.size(), 76u) << qp;
    EXPECT_EQ(FromQuotedPrintable(qp), in) << qp;
  }
}

TEST(MimeEncoding, Base64LinesAndTextForms) {
  std::string bytes(100, '\0');
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(200 + i);
  // 100 bytes make 34 groups of four characters, 136 in all, which split into 76 and 60. Exactly
  // two lines also means that no CR LF follows the last one.
  const auto lines = Lines(mime::EncodeBody(bytes, PartEncoding::Base64));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[1].size(), 60u);
  // In the 7-bit form each byte above 127 turns into a question mark, so the two-byte letter gives
  // two. The 8-bit form ends at the first zero byte; the explicit length 5 is needed to get that
  // byte into the input at all.
  EXPECT_EQ(mime::EncodeBody("caf\xC3\xA9", PartEncoding::SevenBit), "caf??");
  EXPECT_EQ(mime::EncodeBody(std::string("ab\0cd", 5), PartEncoding::EightBit), "ab");
}

// In SMTP a line with a single dot ends the message, so a dot that starts a line is doubled. That
// applies to the very first line as well, while the dot inside "mid.dle" stays single.
TEST(MimeEncoding, DotStuffingDoublesLeadingDots) {
  EXPECT_EQ(mime::DotStuff(".first\r\nmid.dle\r\n.\r\n..x"), "..first\r\nmid.dle\r\n..\r\n...x");
}

// The offset is a decimal number read as hours and minutes: 19800 seconds are 5 h 30 min and give
// 530. For negative offsets both parts carry the sign, so -12600 gives -330.
TEST(MimeHeaders, DateAndZone) {
  EXPECT_EQ(mime::ZoneOffsetFromSeconds(3600), 100);
  EXPECT_EQ(mime::ZoneOffsetFromSeconds(0), 0);
  EXPECT_EQ(mime::ZoneOffsetFromSeconds(-5 * 3600), -500);
  EXPECT_EQ(mime::ZoneOffsetFromSeconds(5 * 3600 + 1800), 530);
  EXPECT_EQ(mime::ZoneOffsetFromSeconds(-(3 * 3600 + 1800)), -330);
  const std::tm t = Day(2024, 3, 5, 9, 7, 3);
  // RFC 5322: the hour in two digits; UTC is "+0000", as "-0000" means an
  // unknown zone.
  EXPECT_EQ(mime::FormatDate(t, 100), "Tue, 5 Mar 2024 09:07:03 +0100");
  EXPECT_EQ(mime::FormatDate(t, 0), "Tue, 5 Mar 2024 09:07:03 +0000");
  EXPECT_EQ(mime::FormatDate(t, -500), "Tue, 5 Mar 2024 09:07:03 -0500");
  // Half an hour west gives -30, with zero hours. The sign must come from the whole offset, or
  // this would print as "+0030".
  EXPECT_EQ(mime::FormatDate(t, mime::ZoneOffsetFromSeconds(-1800)), "Tue, 5 Mar 2024 09:07:03 -0030");
  EXPECT_EQ(mime::FormatDate(Day(2000, 2, 29, 23, 59, 59), 530), "Tue, 29 Feb 2000 23:59:59 +0530");
  EXPECT_EQ(mime::FormatDate(Day(1970, 1, 1, 0, 0, 0), 0), "Thu, 1 Jan 1970 00:00:00 +0000");
}

TEST(MimeHeaders, NonAsciiTextBecomesEncodedWords) {
  EXPECT_EQ(mime::EncodeHeaderText("Card download 2024"), "Card download 2024");
  EXPECT_EQ(mime::EncodeHeaderText("\xC3\x9C"
                                   "bertragung"),
            "=?UTF-8?B?" +
                base64::Encode("\xC3\x9C"
                               "bertragung") +
                "?=");
  // The display name goes out in quotes, with the quotes inside it escaped by a backslash. With an
  // empty name only the address in angle brackets is left.
  EXPECT_EQ(mime::FormatMailbox({"Fleet \"North\"", "a@b.example"}), "\"Fleet \\\"North\\\"\" <a@b.example>");
  EXPECT_EQ(mime::FormatMailbox({"", "a@b.example"}), "<a@b.example>");

  // A long text of two-byte letters: each word decodes to whole characters.
  std::string text;
  // 60 letters of two bytes plus " end" are 124 bytes. A word of 75 characters has 12 of framing,
  // leaving room for 60 Base64 characters or 45 bytes, so several words are needed and a cut at 45
  // would split a letter.
  for (int i = 0; i < 60; ++i) text += "\xC3\xA4";
  text += " end";
  const std::string encoded = mime::EncodeHeaderText(text);
  std::string joined;
  for (const auto& line : Lines(encoded)) {
    // Continuation lines start with a space that belongs to the header folding, not to the text.
    std::string word = line[0] == ' ' ? line.substr(1) : line;
    ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    EXPECT_LE(word.size(), 75u);
    CBase64 b;
    // The prefix has 10 characters and the closing "?=" has 2, hence the 12 taken off. Each word
    // must decode on its own.
    ASSERT_TRUE(b.Decode(word.substr(10, word.size() - 12)));
    const std::string piece = b.DecodedText();
    // UTF-8 continuation bytes have the top bits 10, so a first byte matching 0x80 under this mask
    // would belong to a letter begun in the word before.
    EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << "word starts inside a character";
    joined += piece;
  }
  EXPECT_EQ(joined, text);
}

class MimeMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_message.SetCreated(Day(2024, 3, 5, 9, 7, 3), 100);
    m_message.SetFrom("office@fleet.example");
    m_message.SetTo("boss@fleet.example");
    m_message.SetSubject("Card files");
  }
  std::string File(const std::string& name, const std::string& bytes) { return m_dir.WriteFile(name, bytes); }
  MessageTextPart Text(const std::string& text) {
    MessageTextPart p;
    p.charset = "iso-8859-1";
    p.text = text;
    return p;
  }
  // A failed build is reported with its reason but does not stop the test, so the caller still
  // gets whatever text was produced. The fixed number shows up as the hex digits ABCDEF01 at the
  // end of the boundaries.
  std::string Build(std::string* problem = nullptr) {
    std::string out;
    std::string why;
    EXPECT_TRUE(mime::BuildMessage(m_message, 0xABCDEF01u, out, &why)) << why;
    if (problem) *problem = why;
    return out;
  }

  TempFolder m_dir;
  OutgoingMessage m_message;
};

TEST_F(MimeMessage, OneTextPartIsNotMultipart) {
  m_message.AddTextPart(Text("Hello"));
  // Compares the whole message, so header order counts and an added header breaks the test. No
  // Message-ID line appears because the fixture sets none, and the body gets no closing CR LF.
  EXPECT_EQ(Build(),
            "From: <office@fleet.example>\r\n"
            "To: <boss@fleet.example>\r\n"
            "Subject: Card files\r\n"
            "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n"
            "Importance: Normal\r\n"
            "X-Mailer: VOK mailer\r\n"
            "X-MSMail-Priority: Normal\r\n"
            "X-Priority: 3 (Normal)\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Hello");
}

TEST_F(MimeMessage, TextAndAttachmentAreMixed) {
  m_message.SetMessageId("42@fleet.example");
  m_message.AddCarbonCopy("clerk@fleet.example", "Clerk");
  m_message.AddBlindCopy("archive@fleet.example");
  m_message.AddTextPart(Text("See attached."));
  MessageAttachment a;
  // The explicit length keeps the leading zero byte; without it the string would be empty. The
  // four bytes 0 to 3 encode to "AAECAw==" below.
  a.filePath = File("C_20240305.ddd", std::string("\0\1\2\3", 4));
  a.encoding = PartEncoding::SevenBit;  // ignored: files go out in Base64
  m_message.AddAttachment(a);
  const std::string text = Build();
  const std::string b1 = "Vel123X456_000_ABCDEF01";
  // The carbon copy is listed in the To header, on a continuation line that starts with a tab.
  EXPECT_NE(text.find("To: <boss@fleet.example>,\r\n\t\"Clerk\" <clerk@fleet.example>\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("archive@"), std::string::npos) << "blind copies stay out of the headers";
  EXPECT_NE(text.find("Message-ID: <42@fleet.example>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"" +
                      b1 +
                      "\"\r\n"
                      "\r\nThis is a multipart message in MIME format\r\n"
                      "\r\n--" +
                      b1 + "\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\n--" + b1 +
                      "\r\n"
                      "Content-Type: application/octet-stream; name=\"C_20240305.ddd\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"C_20240305.ddd\"\r\n\r\n"
                      "AAECAw==\r\n--" +
                      b1 + "--\r\n"),
            std::string::npos)
      << text;
}

// The text parts are wrapped in an inner multipart/alternative, which forms the first part of the
// outer multipart/mixed. The two boundaries differ in the middle number, 000 and 001, and the
// inner one must be closed before the attachment begins.
TEST_F(MimeMessage, SeveralTextPartsWithAttachmentNestAnAlternative) {
  m_message.AddTextPart(Text("plain"));
  MessageTextPart html = Text("<p>html</p>");
  html.contentType = "text/html";
  html.contentId = "body";
  m_message.AddTextPart(html);
  MessageAttachment a;
  a.filePath = File("empty.ddd", "");
  m_message.AddAttachment(a);
  const std::string text = Build();
  const std::string b1 = "Vel123X456_000_ABCDEF01", b2 = "Vel123X456_001_ABCDEF01";
  EXPECT_NE(text.find("\r\n--" + b1 + "\r\nContent-Type: multipart/alternative; boundary=\"" + b2 +
                      "\"\r\n\r\n--" + b2 + "\r\n"),
            std::string::npos)
      << text;
  // The angle brackets around the content ID are added while building; the part holds just "body".
  EXPECT_NE(text.find("Content-Transfer-Encoding: 7bit\r\nContent-ID: <body>\r\n\r\n<p>html</p>\r\n--" + b2 +
                      "--\r\n"),
            std::string::npos)
      << text;
  // The empty file still arrives, as an empty part.
  EXPECT_NE(text.find("filename=\"empty.ddd\"\r\n\r\n\r\n--" + b1 + "--\r\n"), std::string::npos) << text;
}

TEST_F(MimeMessage, NonAsciiNamesAreEncoded) {
  m_message.SetSubject("Fahrerkarte M\xC3\xBCller");
  m_message.SetFrom("office@fleet.example",
                    "Fuhrpark S\xC3\xBC"
                    "d");
  m_message.AddTextPart(Text("x"));
  MessageAttachment a;
  a.filePath = File("M\xC3\xBCller \"1\".ddd", "data");
  m_message.AddAttachment(a);
  const std::string text = Build();
  EXPECT_NE(text.find("Subject: =?UTF-8?B?" + base64::Encode("Fahrerkarte M\xC3\xBCller") + "?=\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("From: =?UTF-8?B?" +
                      base64::Encode("Fuhrpark S\xC3\xBC"
                                     "d") +
                      "?= <office@"),
            std::string::npos);
  // The extended parameter writes bytes outside its plain set as percent escapes: the two-byte
  // letter as %C3%BC, the space as %20 and the quotes as %22, so the name cannot end the parameter
  // early.
  EXPECT_NE(text.find("filename*=UTF-8''M%C3%BCller%20%221%22.ddd\r\n"), std::string::npos) << text;
}

// A line break in a file name (the file system allows it) goes out encoded:
// it starts no header of its own, and the message is sent.
TEST_F(MimeMessage, LineBreaksInFileNamesAreEncoded) {
  m_message.AddTextPart(Text("x"));
  MessageAttachment named;
  named.filePath = File("ok.ddd", "x");
  // A set file name takes precedence over the last component of the path, so "ok.ddd" is not what
  // the recipient sees. The second attachment sets none and takes its name from the path.
  named.fileName = "x\nContent-Type: text/html";
  m_message.AddAttachment(named);
  MessageAttachment fromPath;
  fromPath.filePath = File("C_LINE\nBREAK.ddd", "y");
  m_message.AddAttachment(fromPath);
  const std::string text = Build();
  // The text part is text/plain, so a match could come only from the attachment name breaking out
  // of its own header.
  EXPECT_EQ(text.find("\nContent-Type: text/html"), std::string::npos) << text;
  EXPECT_NE(text.find("filename*=UTF-8''x%0AContent-Type%3A%20text%2Fhtml\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("filename*=UTF-8''C_LINE%0ABREAK.ddd\r\n"), std::string::npos) << text;
  // The name parameter carries the same file name as an encoded word, so the line break has to be
  // hidden in both forms.
  EXPECT_NE(text.find("name=\"=?UTF-8?B?" + base64::Encode("C_LINE\nBREAK.ddd") + "?=\""), std::string::npos)
      << text;
}

TEST_F(MimeMessage, UnusableMessagesAreRefused) {
  const std::string missing = m_dir / "missing.ddd";
  struct Case {
    const char* why;
    std::function<void(OutgoingMessage&)> spoil;
  } cases[] = {
      {"no sender", [](OutgoingMessage& m) { m.SetFrom(""); }},
      {"no recipient", [](OutgoingMessage& m) { m.SetTo(""); }},
      {"only a blind copy", [](OutgoingMessage& m) { m.SetTo(""), m.AddBlindCopy("x@y.example"); }},
      {"CR LF in the subject", [](OutgoingMessage& m) { m.SetSubject("hi\r\nBcc: victim@x.example"); }},
      {"LF in a display name", [](OutgoingMessage& m) { m.SetTo("a@b.example", "A\nB"); }},
      {"CR in a copy address", [](OutgoingMessage& m) { m.AddCarbonCopy("a@b.example\rRCPT TO:<x@y>"); }},
      {"LF in a blind copy", [](OutgoingMessage& m) { m.AddBlindCopy("a@b.example\n"); }},
      {"zero byte in the sender", [](OutgoingMessage& m) { m.SetFrom(std::string("a\0b@c.example", 13)); }},
      {"address of 245 characters",
       [](OutgoingMessage& m) { m.SetTo(std::string(233, 'a') + "@" + "b.example12"); }},
      {"attachment that does not exist",
       [&](OutgoingMessage& m) {
         MessageAttachment a;
         a.filePath = missing;
         m.AddAttachment(a);
       }},
      {"attachment that is a folder",
       [&](OutgoingMessage& m) {
         MessageAttachment a;
         a.filePath = m_dir.Path();
         m.AddAttachment(a);
       }},
  };
  for (const auto& c : cases) {
    // Each case spoils its own copy, so a failure has one cause and m_message stays usable for the
    // check after the loop. The text part is added first, so that a missing body is not the reason
    // for the refusal.
    OutgoingMessage m = m_message;
    m.AddTextPart(Text("body"));
    c.spoil(m);
    std::string out, problem;
    EXPECT_FALSE(mime::BuildMessage(m, 1, out, &problem)) << c.why;
    EXPECT_FALSE(problem.empty()) << c.why;
  }
  // 244 characters is still fine.
  m_message.SetTo(std::string(232, 'a') + "@b.example11");
  // 232 letters, the at sign and 11 characters make 244, one below the refused length. Build()
  // itself checks for success, so its result is not needed.
  m_message.AddTextPart(Text("body"));
  Build();
}

}  // namespace
