#pragma once
// One outgoing e-mail and its MIME form: the message object the mail sender
// fills, the header list, the transfer encodings of the parts and the
// builder that turns a message into the text sent after DATA.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Transfer encoding of a part; Choose picks one from the bytes.
enum class PartEncoding { Choose = 0, SevenBit = 1, EightBit = 2, QuotedPrintable = 3, Base64 = 4 };

// Multipart kind; Choose becomes Mixed with attachments, else Alternative.
enum class MultipartKind { Choose = 0, Mixed = 1, Alternative = 2, Related = 3 };

struct MessageAddress {
  std::string name;     // display name, may be empty
  std::string address;  // the mailbox
};

struct MessageTextPart {
  std::string contentType = "text/plain";
  std::string charset = "utf-8";
  std::string contentId;  // empty = none
  PartEncoding encoding = PartEncoding::Choose;
  std::string text;
};

struct MessageAttachment {
  std::string contentType;  // empty = "application/octet-stream"
  std::string charset;
  std::string contentId;  // empty = none
  // Kept for the mail sender's template; attachments always go out in
  // Base64 so that every file arrives byte for byte.
  PartEncoding encoding = PartEncoding::Choose;
  std::string filePath;
  std::string fileName;  // empty = the part of the path after its last separator
  bool isInline = false;
};

// Header names and values in the order added; names match exactly.
class MessageHeaderList {
 public:
  // Index of the first header called name, or -1.
  int Find(std::string_view name) const;
  void Add(std::string name, std::string value);
  void RemoveAt(int index);
  // Replaces the value of the header called name, or adds it at the end.
  void Set(std::string name, std::string value);
  // Adds the header only when none of that name exists.
  void SetDefault(std::string name, std::string value);
  // Removes the header called name when there is one.
  void Remove(std::string_view name);

  int Count() const { return static_cast<int>(m_names.size()); }
  const std::string& Name(int index) const { return m_names[static_cast<std::size_t>(index)]; }
  const std::string& Value(int index) const { return m_values[static_cast<std::size_t>(index)]; }

 private:
  std::vector<std::string> m_names;
  std::vector<std::string> m_values;
};

class OutgoingMessage {
 public:
  // Takes the local date, time and zone offset of now.
  OutgoingMessage();

  void SetFrom(std::string address, std::string name = {});
  void SetTo(std::string address, std::string name = {});
  void SetSubject(std::string subject);
  void AddTextPart(MessageTextPart part);
  void AddCarbonCopy(std::string address, std::string name = {});
  void AddBlindCopy(std::string address, std::string name = {});
  void AddAttachment(MessageAttachment attachment);
  void SetMessageId(std::string id);  // empty = no "Message-ID" header
  // The creation time as local broken-down time, and the zone's offset from
  // UTC as a signed HHMM number (+100 one hour east, -500 five hours west).
  void SetCreated(const std::tm& local, int zoneOffset);

  const MessageAddress& From() const { return m_from; }
  const MessageAddress& To() const { return m_to; }
  const std::string& Subject() const { return m_subject; }
  const std::vector<MessageTextPart>& TextParts() const { return m_textParts; }
  const std::vector<MessageAddress>& CarbonCopies() const { return m_cc; }
  const std::vector<MessageAddress>& BlindCopies() const { return m_bcc; }
  const std::vector<MessageAttachment>& Attachments() const { return m_attachments; }
  MessageHeaderList& Headers() { return m_headers; }
  const MessageHeaderList& Headers() const { return m_headers; }
  MultipartKind Kind() const { return m_kind; }
  const std::string& MessageId() const { return m_messageId; }
  const std::tm& Created() const { return m_created; }
  int ZoneOffset() const { return m_zoneOffset; }

 private:
  MessageAddress m_from;
  MessageAddress m_to;
  std::string m_subject;
  std::vector<MessageTextPart> m_textParts;
  std::vector<MessageAddress> m_cc;
  std::vector<MessageAddress> m_bcc;
  std::vector<MessageAttachment> m_attachments;
  MessageHeaderList m_headers;
  std::tm m_created{};
  MultipartKind m_kind = MultipartKind::Choose;
  std::string m_messageId;
  int m_zoneOffset = 0;
};

namespace mime {

// Longest mailbox accepted in an envelope command.
constexpr std::size_t kMaxAddressLength = 244;

// The encoding Choose stands for, judged from the bytes.
PartEncoding ChooseEncoding(std::string_view bytes);
// The header name of an encoding ("7bit", ...); Choose has none.
const char* EncodingName(PartEncoding encoding);

// Lines of at most 76 characters, cut after a break character where there is
// one; every line break of the result is CR LF.
std::string Wrap(std::string_view text);
// Quoted-printable with soft breaks at 76 characters and CR LF hard breaks.
std::string QuotedPrintable(std::string_view bytes);
// Base64 in lines of 76 characters.
std::string Base64Lines(std::string_view bytes);
// The part's bytes in the given (not Choose) encoding.
std::string EncodeBody(std::string_view bytes, PartEncoding encoding);
// Doubles a "." that begins a line, so no line of the data reads as its end.
std::string DotStuff(std::string_view text);

// The "Date" value of a creation time: "Tue, 5 Mar 2024 09:07:03 +0100".
std::string FormatDate(const std::tm& local, int zoneOffset);
// The zone offset HHMM number of a UTC offset in seconds east.
int ZoneOffsetFromSeconds(long secondsEast);

// A header value text: as it stands when it is printable ASCII and short,
// else RFC 2047 encoded words (UTF-8, Base64) folded onto lines of their own.
std::string EncodeHeaderText(std::string_view text);
// "name" <address>, the name quoted or encoded as needed.
std::string FormatMailbox(const MessageAddress& mailbox);

// Builds the text of message as it goes after DATA (before dot-stuffing).
// False, with *problem saying why, for an unusable message: no sender, no
// recipient, a line break in a header field, an over-long address, or an
// attachment that cannot be read. tick names the MIME boundaries.
bool BuildMessage(const OutgoingMessage& message, std::uint32_t tick, std::string& out, std::string* problem);

}  // namespace mime
