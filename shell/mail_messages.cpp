/*
 * Picks a text by the upper 16 bits of the result code and, for some classes, puts the lower 16
 * bits into it.
 */
#include "shell/mail_messages.h"

#include "core/text_table.h"
#include "store/mail_result.h"

std::string MailResultText(std::uint32_t code) {
  if (code == 0) return {};
  const unsigned low = code & 0xFFFF;
  switch (code & 0xFFFF0000u) {
    case kMailErrorSmtpReply:
      return g_TextTable.FormatText(983, low);
    // The label takes only the class of this code; the tests below compare whole codes, and the
    // rest of the class gets text 988.
    case kMailErrorTransfer & 0xFFFF0000u:
      if (code == kMailErrorTransfer) return g_TextTable.GetText(985);
      if (code == kMailErrorConnect) return g_TextTable.GetText(986);
      if (code == 0xE0010003u) return g_TextTable.GetText(987);
      return g_TextTable.GetText(988);
    case kMailErrorMailClient:
      if (low == 0x4005) return g_TextTable.GetText(1150);
      return g_TextTable.FormatText(984, low);
    default:
      return g_TextTable.GetText(988);
  }
}
