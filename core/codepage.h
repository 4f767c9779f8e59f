#pragma once
// Tachograph text fields carry a code-page byte in front of their bytes. These
// turn them into UTF-8 by the regulation's character-set table; an unknown
// code page is read as Latin-1, so no byte of a file ever reaches the user
// interface undecoded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The iconv name of a tachograph code page: ISO-8859-1, 2, 3, 5, 7, 9, 13, 15
// and 16, KOI8-R (80) and KOI8-U (85); "ISO-8859-1" for any other value.
const char* CodePageCharset(uint8_t codePage);

// The n bytes in the code page, as UTF-8. Bytes the code page leaves undefined
// become U+FFFD; nothing is cut or trimmed.
std::string DecodeCodePageText(uint8_t codePage, const uint8_t* bytes, std::size_t n);

// A fixed-width field (padding blanks and 0xFF bytes trimmed as CopyTrimmedField
// does) decoded from its code page.
std::string DecodeTachographField(uint8_t codePage, const uint8_t* field, std::size_t n);

// A field with its code page in the first byte, as the Name, Address and
// VehicleRegistrationNumber types hold it: 1 + n bytes.
std::string DecodeTachographString(const uint8_t* codePageAndField, std::size_t n);
