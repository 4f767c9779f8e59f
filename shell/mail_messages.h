#pragma once
// What the user is told after the mail worker's send: the text for a result
// code of the mail sender (store/mail_result.h), by the code's class.

#include <cstdint>
#include <string>

// Empty for 0 (sent). The low 16 bits carry the server's or the mail
// client's own code where the text shows one.
std::string MailResultText(std::uint32_t code);
