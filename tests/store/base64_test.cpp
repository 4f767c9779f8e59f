/*
 * Checks the Base64 functions and the CBase64 object with known pairs, a round trip over byte
 * strings and a table of faulty texts. Free decoding goes through one helper that hands back the
 * bytes along with the verdict. A rejected text is thus also checked for the part decoded before
 * its fault.
 */
#include "store/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Returns the output even when Decode fails; ok may be null when only the bytes matter.
std::string Decoded(std::string_view text, bool* ok = nullptr) {
  std::vector<std::uint8_t> out;
  const bool r = base64::Decode(text, out);
  if (ok) *ok = r;
  return std::string(out.begin(), out.end());
}

TEST(Base64, Rfc4648TestVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64::Encode(std::string_view(plain)), encoded) << plain;
    bool ok = false;
    EXPECT_EQ(Decoded(encoded, &ok), plain) << encoded;
    EXPECT_TRUE(ok) << encoded;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::mt19937 rng(7);
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(rng());
  // Cutting 0 to 7 bytes from 1256 meets each remainder modulo 3: 1256 leaves 2 and needs one =,
  // 1255 leaves 1 and needs two, 1254 needs none.
  for (std::size_t len = 0; len < 8; ++len) {
    const std::string part = bytes.substr(0, bytes.size() - len);
    bool ok = false;
    EXPECT_EQ(Decoded(base64::Encode(part), &ok), part);
    EXPECT_TRUE(ok);
  }
}

TEST(Base64, DecodeSkipsWhiteSpaceAndRejectsOtherBytes) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;  // what was decoded, up to the fault
  } cases[] = {
      {"Zm9v\r\nYmFy", true, "foobar"},    // line breaks of wrapped Base64
      {" Zm 9v\tYg==\v\f", true, "foob"},  // bytes 7 to 13 and space
      {"Zm9vYg", true, "foob"},            // padding left off
      {"Zm9vY", false, "foo"},             // a lone last character
      {"Zm9v*mFy", false, "foo"},          // outside the alphabet
      {"Zg==Zm9v", false, ""},             // data after the padding
      {"Z===", false, ""},                 // padding too early
      {"Zg=", false, ""},                  // half the padding
      {"Zm9v\x80", false, "foo"},          // a high byte
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected verdict, so a value left unset would fail the case.
    bool ok = !c.ok;
    EXPECT_EQ(Decoded(c.text, &ok), c.bytes) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(Base64, CodecObjectKeepsOnlyItsLastResult) {
  CBase64 codec;
  EXPECT_EQ(codec.Encode("Username:"), "VXNlcm5hbWU6");
  ASSERT_TRUE(codec.Decode("UGFzc3dvcmQ6"));
  EXPECT_EQ(codec.DecodedText(), "Password:");
  ASSERT_TRUE(codec.Decode("AA=="));
  EXPECT_EQ(codec.DecodedBytes(), std::vector<std::uint8_t>{0});
  // The length is given because a plain literal would end at its leading NUL.
  EXPECT_EQ(codec.Encode(std::string_view("\0\1", 2)), "AAE=");
  EXPECT_EQ(codec.EncodedText(), "AAE=");
}

}  // namespace
