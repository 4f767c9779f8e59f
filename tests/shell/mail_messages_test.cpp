/*
 * Checks which message MailResultText gives for a result code, from a table of success, SMTP
 * refusals, transfer errors, mail-client errors and a code of no class.
 */
#include "shell/mail_messages.h"

#include <gtest/gtest.h>

#include "core/text_table.h"
#include "store/mail_result.h"

namespace {

TEST(MailResultText, EachClassOfCode) {
  // Expected messages come from g_TextTable by number, so a case pins which text is chosen and not
  // its wording.
  const auto text = [](int n) { return g_TextTable.GetText(n); };
  struct Case {
    const char* what;
    std::uint32_t code;
    std::string message;
  } cases[] = {
      {"sent", 0, ""},
      {"the server refused with 550", MailResultFromSmtp(550), g_TextTable.FormatText(983, 550u)},
      {"an unusable message", kMailErrorTransfer, text(985)},
      {"no connection", kMailErrorConnect, text(986)},
      {"the mail client's send failed", 0xE0010003u, text(987)},
      {"any other transfer code is a cancel", 0xE0010009u, text(988)},
      {"no default mail program", kMailErrorMailClient | 0x4005, text(1150)},
      {"another mail-client code", kMailErrorMailClient | 2, g_TextTable.FormatText(984, 2u)},
      {"a code of no class", 0x12345678u, text(988)},
  };
  for (const Case& c : cases) EXPECT_EQ(MailResultText(c.code), c.message) << c.what;
}

}  // namespace
