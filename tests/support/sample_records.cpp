/*
 * Turns a folder of hexdump listings into sample records in index order and joins them into one
 * card download file. LoadSampleRecords picks files by the pattern of their names and has
 * ReadHexdumpFile and ParseHexdump fill in the bytes; WrapCardSample then looks up each name's
 * identifier and appends the record to a builder. Failures come back as false or an empty result,
 * with the reason in an error string the caller may leave out.
 */
#include "tests/support/sample_records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/card_file_builder.h"

namespace testsupport {

namespace {

// Returns false so that a bool function can report and fail in one statement; a null error drops
// the text.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

// Appends line by line, so after a failure out may still hold the bytes of the lines before the
// bad one.
bool ParseHexdump(const std::string& text, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  std::istringstream in(text);
  std::string line;
  std::vector<uint8_t> previous;
  bool repeat = false;
  std::size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    if (line == "*") {
      repeat = true;
      continue;
    }
    const std::size_t offset = std::stoul(line.substr(0, 8), nullptr, 16);
    // A "*" doesn't say how many lines it stands for; only the next offset does. With 16 bytes
    // read and 00000040 next, 64 - 16 = 48 bytes are missing, so the previous line is added three
    // times.
    if (repeat) {
      // The lines left out repeat the one before up to this offset.
      if (previous.empty() || offset < out.size() || (offset - out.size()) % previous.size() != 0)
        return SetError(error, "bad repeat before line " + std::to_string(lineNo));
      while (out.size() < offset) out.insert(out.end(), previous.begin(), previous.end());
      repeat = false;
    }
    // The closing line of a listing is an offset alone: it adds no bytes, but this check makes it
    // confirm the total length.
    if (offset != out.size()) return SetError(error, "offset mismatch at line " + std::to_string(lineNo));
    // Hex bytes stand in columns 10..58; the text column follows "|".
    const std::string hex = line.substr(8, std::min<std::size_t>(line.size(), 60) - 8);
    std::istringstream bytes(hex.substr(0, hex.find('|')));
    std::string byte;
    // Kept beyond this line, since a "*" that follows repeats these bytes.
    previous.clear();
    while (bytes >> byte) {
      if (byte.size() != 2) return SetError(error, "bad byte at line " + std::to_string(lineNo));
      previous.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    out.insert(out.end(), previous.begin(), previous.end());
  }
  return true;
}

bool ReadHexdumpFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  std::ifstream file(path);
  if (!file) return SetError(error, "cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  return ParseHexdump(text.str(), out, error);
}

// Files whose names don't fit are skipped silently, but one listing that fails to parse discards
// the whole result.
std::vector<SampleRecord> LoadSampleRecords(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<SampleRecord> records;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    SetError(error, "no folder " + folder);
    return records;
  }
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    // NNN-<NAME>-GENERATION_<g>-<DATA|SIGNATURE>.hexdump
    static const std::string kGeneration = "-GENERATION_";
    const std::size_t gen = file.rfind(kGeneration);
    const std::size_t ext = file.rfind(".hexdump");
    // Requires exactly three digits and a dash, a name of at least one character, and ".hexdump"
    // (8 characters) at the very end; the 2 covers the generation digit and the dash after it. In
    // "012-EF_IC-GENERATION_1-DATA.hexdump" gen is 9 and ext 27, so the name is the 5 characters
    // from 4 and the kind the 4 characters from 23.
    if (file.size() < 5 || file[3] != '-' || gen == std::string::npos || gen <= 4 ||
        ext == std::string::npos || ext + 8 != file.size() || gen + kGeneration.size() + 2 > ext ||
        file.find_first_not_of("0123456789") != 3)
      continue;
    const std::string kind = file.substr(gen + kGeneration.size() + 2, ext - gen - kGeneration.size() - 2);
    if (kind != "DATA" && kind != "SIGNATURE") continue;
    SampleRecord r;
    r.index = std::stoi(file.substr(0, 3));
    r.name = file.substr(4, gen - 4);
    r.generation = file[gen + kGeneration.size()] - '0';
    r.signature = kind == "SIGNATURE";
    r.hexdumpPath = entry.path().string();
    const fs::path golden = entry.path().parent_path() / (file.substr(0, file.size() - 8) + ".golden.json");
    if (fs::exists(golden, ec)) r.goldenPath = golden.string();
    if (!ReadHexdumpFile(r.hexdumpPath, r.bytes, error)) return {};
    records.push_back(std::move(r));
  }
  // Directory iteration has no set order, and WrapCardSample writes elements in the order it is
  // given.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  if (records.empty()) SetError(error, "no records in " + folder);
  return records;
}

// The whole name must match, so "EF_IC" is not taken for "EF_ICC".
std::optional<uint16_t> CardFidOfSampleName(const std::string& name) {
  static const std::pair<const char*, uint16_t> kFids[] = {
      {"EF_ICC", 0x0002},
      {"EF_IC", 0x0005},
      {"EF_APPLICATION_IDENTIFICATION", 0x0501},
      {"EF_CARD_CERTIFICATE", 0xC100},
      {"EF_CA_CERTIFICATE", 0xC108},
      {"EF_IDENTIFICATION", 0x0520},
      {"EF_CARD_DOWNLOAD", 0x050E},
      {"EF_DRIVING_LICENCE_INFO", 0x0521},
      {"EF_EVENTS_DATA", 0x0502},
      {"EF_FAULTS_DATA", 0x0503},
      {"EF_DRIVER_ACTIVITY_DATA", 0x0504},
      {"EF_VEHICLES_USED", 0x0505},
      {"EF_PLACES", 0x0506},
      {"EF_CURRENT_USAGE", 0x0507},
      {"EF_CONTROL_ACTIVITY_DATA", 0x0508},
      {"EF_SPECIFIC_CONDITIONS", 0x0522},
      {"EF_CARD_SIGN_CERTIFICATE", 0xC101},
      {"EF_LINK_CERTIFICATE", 0xC109},
      {"EF_VEHICLE_UNITS_USED", 0x0523},
      {"EF_GNSS_PLACES", 0x0524},
      {"EF_APPLICATION_IDENTIFICATION_V2", 0x0525},
      {"EF_PLACES_AUTHENTICATION", 0x0526},
      {"EF_GNSS_PLACES_AUTHENTICATION", 0x0527},
      {"EF_BORDER_CROSSINGS", 0x0528},
      {"EF_LOAD_UNLOAD_OPERATIONS", 0x0529},
      {"EF_LOAD_TYPE_ENTRIES", 0x0530},
      {"EF_VU_CONFIGURATION", 0x0540},
  };
  for (const auto& [n, fid] : kFids)
    if (name == n) return fid;
  return std::nullopt;
}

// An unknown name gives up the whole file rather than leaving out one element.
std::vector<uint8_t> WrapCardSample(const std::vector<SampleRecord>& records, std::string* error) {
  CardFileBuilder builder;
  for (const SampleRecord& r : records) {
    const auto fid = CardFidOfSampleName(r.name);
    if (!fid) {
      SetError(error, "no card file identifier for " + r.name);
      return {};
    }
    // The signature's appendix is one above its data's: a generation 2 signature gets 2 + 1 = 3.
    const uint8_t appendix =
        static_cast<uint8_t>((r.generation >= 2 ? kG2Data : kG1Data) + (r.signature ? 1 : 0));
    builder.Add(*fid, appendix, r.bytes);
  }
  return builder.Bytes();
}

std::size_t CardElementEnd(const std::vector<uint8_t>& card, uint16_t fid) {
  // A signature carries the identifier of the element it signs.
  std::size_t end = 0;
  // p never passes the end, because a longer element breaks the loop below, so the unsigned
  // subtraction can't wrap.
  for (std::size_t p = 0; card.size() - p >= 5;) {
    // Five header bytes: identifier, appendix, then the length with its high byte first. A header
    // 05 20 00 00 8F at 0 gives 5 + 143 = 148.
    const std::size_t next = p + 5 + (std::size_t{card[p + 3]} << 8 | card[p + 4]);
    if (next > card.size()) break;
    // No early return, so a later match wins: a 128-byte signature after that element moves the
    // end to 148 + 5 + 128 = 281.
    if ((std::size_t{card[p]} << 8 | card[p + 1]) == fid) end = next;
    p = next;
  }
  return end;
}

// When loading fails, file keeps its old content; when only wrapping fails, records stay filled.
bool LoadWrappedCardSample(const std::string& folder, std::vector<SampleRecord>& records,
                           std::vector<uint8_t>& file, std::string* error) {
  records = LoadSampleRecords(folder, error);
  if (records.empty()) return false;
  file = WrapCardSample(records, error);
  return !file.empty();
}

// Only builds the path; a missing folder shows up when it is loaded.
std::string SampleFolder(const std::string& name) {
  return std::string(KESTRUM_SHARED_DIR) + "/samples/records/" + name;
}

// GoogleTest takes only letters, digits and underscores in parameter names.
std::string SampleTestName(std::string sample) {
  for (char& c : sample)
    if (c == '-') c = '_';
  return sample;
}

// The pointer leads into records, so it holds only while that vector lives unchanged.
const SampleRecord* FindSampleRecord(const std::vector<SampleRecord>& records, const std::string& name,
                                     int generation) {
  for (const SampleRecord& r : records)
    if (r.name == name && r.generation == generation && !r.signature) return &r;
  return nullptr;
}

}  // namespace testsupport
