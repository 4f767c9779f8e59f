#pragma once
// The anonymized sample records under shared/samples/records: one elementary
// file or vehicle-unit transfer per "NNN-<NAME>.hexdump" (hexdump -C text),
// with an outside decoder's "NNN-<NAME>.golden.json" beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of a `hexdump -C` listing ("*" lines repeat the line before);
// false with a reason when the text is not such a listing.
bool ParseHexdump(const std::string& text, std::vector<uint8_t>& out, std::string* error = nullptr);
bool ReadHexdumpFile(const std::string& path, std::vector<uint8_t>& out, std::string* error = nullptr);

struct SampleRecord {
  int index = 0;           // NNN
  std::string name;        // "EF_IDENTIFICATION"
  int generation = 1;      // GENERATION_1 / GENERATION_2
  bool signature = false;  // -SIGNATURE instead of -DATA
  std::string hexdumpPath;
  std::string goldenPath;  // empty when the record has none
  std::vector<uint8_t> bytes;
};

// Every record of a sample folder in index order; empty (and error set) when
// the folder cannot be read.
std::vector<SampleRecord> LoadSampleRecords(const std::string& folder, std::string* error = nullptr);

// The card file identifier of a sample record name ("EF_IDENTIFICATION" ->
// 0x0520), or nothing for a name that is not a card file.
std::optional<uint16_t> CardFidOfSampleName(const std::string& name);

// A whole card download file of a card sample folder: every record as an
// element in folder order, data with appendix 0 or 2 and signatures with 1 or
// 3. Empty (and error set) when a record cannot be placed.
std::vector<uint8_t> WrapCardSample(const std::vector<SampleRecord>& records, std::string* error = nullptr);

// The end of the last element with the file identifier fid in a card
// download file (of its signature when one follows): where a file cut just
// after that element ends. 0 when it has none.
std::size_t CardElementEnd(const std::vector<uint8_t>& card, uint16_t fid);

// Loads a card sample folder and wraps it as WrapCardSample does; false with
// a reason when either step fails.
bool LoadWrappedCardSample(const std::string& folder, std::vector<SampleRecord>& records,
                           std::vector<uint8_t>& file, std::string* error = nullptr);

// The folder of a sample under ../shared/samples/records ("card-gen1-a").
std::string SampleFolder(const std::string& name);

// A sample folder's name as a test parameter name ("card-gen1-a" ->
// "card_gen1_a").
std::string SampleTestName(std::string sample);

// The record of that name and generation (data, not signature), or null.
const SampleRecord* FindSampleRecord(const std::vector<SampleRecord>& records, const std::string& name,
                                     int generation = 1);

}  // namespace testsupport
