// Writes the seed files of the fuzz targets into a folder: the shared sample
// downloads wrapped as whole files (the four real ones); the vehicle-unit
// samples again as small files, whole and block by block, with every long
// list of records cut to a few (a target runs each seed once per mutation,
// and a 100 KB speed block costs as much as a whole file without reaching
// more code); and small files made with the test builders that reach what
// the samples lack (a card with load operations and a wrapped activity
// buffer, second-generation version-2 vehicle-unit days with card records,
// conditions and load/unload records). The card samples again element by
// element, each behind its application identification.
//
//   fuzz_make_seeds FOLDER   (FOLDER/files: the tachograph files;
//                             FOLDER/<target>: the seeds of the other targets)

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/card_elements.h"
#include "tests/support/sample_records.h"
#include "tests/support/vu_file_builder.h"
#include "tests/support/vu_sample_blocks.h"

namespace {

using namespace testsupport;

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    std::cerr << "fuzz_make_seeds: no bytes for " << name << "\n";
    return false;
  }
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Records kept of a long list.
constexpr uint16_t kKeptRecords = 6;

// A first-generation detailed speed block with its first records only: the
// count, the 64-byte speed blocks, the 128-byte signature.
Bytes CutSpeedG1(const Bytes& data) {
  constexpr std::size_t kRecord = 64, kSignature = 128;
  if (data.size() < 2 + kSignature) return data;
  const std::size_t count = std::size_t{data[0]} << 8 | data[1];
  if (count <= kKeptRecords || 2 + count * kRecord + kSignature > data.size()) return data;
  Bytes out = {0, static_cast<uint8_t>(kKeptRecords)};
  out.insert(out.end(), data.begin() + 2, data.begin() + 2 + kKeptRecords * kRecord);
  out.insert(out.end(), data.begin() + 2 + count * kRecord, data.begin() + 2 + count * kRecord + kSignature);
  return out;
}

// A second-generation block (record arrays: type, size, count, records) with
// every array cut to its first records; a block that does not read as arrays
// to its end stays as it is.
Bytes CutRecordArrays(const Bytes& data) {
  Bytes out;
  for (std::size_t p = 0; p < data.size();) {
    if (data.size() - p < 5) return data;
    const std::size_t size = std::size_t{data[p + 1]} << 8 | data[p + 2];
    const std::size_t count = std::size_t{data[p + 3]} << 8 | data[p + 4];
    if (size * count > data.size() - p - 5) return data;
    const std::size_t kept = std::min<std::size_t>(count, kKeptRecords);
    out.insert(out.end(), {data[p], data[p + 1], data[p + 2], static_cast<uint8_t>(kept >> 8),
                           static_cast<uint8_t>(kept)});
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(p + 5),
               data.begin() + static_cast<std::ptrdiff_t>(p + 5 + kept * size));
    p += 5 + size * count;
  }
  return out;
}

// The sample's blocks as small files: all blocks of one file (the first
// day of activities only) and every block on its own.
bool WriteSmallVuSeeds(const std::string& folder, const std::string& sample) {
  VuFileBuilder whole;
  bool ok = true, firstDay = true;
  int index = 0;
  for (const VuSampleBlock& b : LoadVuSampleBlocks(SampleFolder(sample))) {
    const Bytes data = b.trtp >= 0x21   ? CutRecordArrays(MapGen2TypesByPosition(b.trtp, b.data))
                       : b.trtp == 0x04 ? CutSpeedG1(b.data)
                                        : b.data;
    const bool activities = b.trtp == 0x02 || b.trtp == 0x22 || b.trtp == 0x32;
    if (!activities || firstDay) whole.Block(b.trtp, data);
    firstDay = firstDay && !activities;
    ok &= Write(folder, sample + "-block" + std::to_string(index++) + ".ddd",
                VuFileBuilder().Block(b.trtp, data).Data());
  }
  ok &= Write(folder, sample + "-small.ddd", whole.Data());
  return ok;
}

// A card download file's elements (file identifier, appendix, length, data)
// as small files: each data element cut to its first bytes behind the
// application identifications it is read by. A whole card costs a walk
// over tens of kilobytes on every run; its elements one by one reach the
// same decoders within a kilobyte.
bool WriteSmallCardSeeds(const std::string& folder, const std::string& sample, const Bytes& card) {
  constexpr std::size_t kKeptBytes = 768;
  struct Element {
    uint16_t fid;
    uint8_t appendix;
    Bytes data;
  };
  std::vector<Element> elements;
  for (std::size_t p = 0; p + 5 <= card.size();) {
    const std::size_t n = std::size_t{card[p + 3]} << 8 | card[p + 4];
    if (p + 5 + n > card.size()) break;
    elements.push_back({static_cast<uint16_t>(card[p] << 8 | card[p + 1]), card[p + 2],
                        Bytes(card.begin() + static_cast<std::ptrdiff_t>(p + 5),
                              card.begin() + static_cast<std::ptrdiff_t>(p + 5 + n))});
    p += 5 + n;
  }
  const auto append = [](Bytes& out, const Element& e, std::size_t kept) {
    const std::size_t n = std::min(e.data.size(), kept);
    out.insert(out.end(), {static_cast<uint8_t>(e.fid >> 8), static_cast<uint8_t>(e.fid), e.appendix,
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), e.data.begin(), e.data.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const auto identifies = [](const Element& e) {
    return (e.fid == 0x0501 || e.fid == 0x0525) && (e.appendix & 1) == 0;
  };
  bool ok = true;
  int index = 0;
  for (const Element& e : elements) {
    if ((e.appendix & 1) || identifies(e)) continue;
    Bytes file;
    for (const Element& id : elements)
      if (identifies(id) && (id.appendix & ~1) == (e.appendix & ~1)) append(file, id, id.data.size());
    append(file, e, kKeptBytes);
    ok &= Write(folder, sample + "-element" + std::to_string(index++) + ".ddd", file);
  }
  return ok;
}

Bytes SmallVehicleUnitV2() {
  constexpr uint32_t kDay = 1756944000;  // 2025-09-04
  VuFileBuilder file;
  file.Block(0x31, EncodeOverviewG2({}, true));
  for (uint32_t d = 0; d < 2; ++d) {
    VuDayFields day;
    day.date = kDay + d * 86400;
    day.odometer = 1000 + d * 300;
    day.changes = {ChangeInfo(0, 0, 0, 2, 0), ChangeInfo(0, 0, 0, 3, 360), ChangeInfo(1, 1, 0, 1, 400),
                   ChangeInfo(0, 0, 0, 0, 720)};
    day.cards = {{.insertion = day.date + 300, .withdrawal = day.date + 50000, .slot = 0},
                 {.surname = "CREW", .insertion = day.date + 600, .slot = 1}};
    day.conditions = {{day.date + 3600, 1}, {day.date + 7200, 2}};
    day.loadUnload = {{day.date + 5 * 3600, 1}, {day.date + 6 * 3600, 3}};
    day.places = 1;
    file.Block(0x32, EncodeActivitiesG2(day, true));
  }
  const uint32_t t = kDay + 8 * 3600;
  file.Block(0x33, EncodeEventsFaultsG2(
                       {{.type = 5, .begin = t, .end = t + 60, .driverBegin = "D0000000000001"}},
                       {{.type = 0x31, .begin = t, .end = t + 90}},
                       {{.type = 7, .begin = t, .end = t + 30, .maxSpeed = 99, .averageSpeed = 91}}));
  file.Block(0x24, EncodeSpeedG2({{kDay + 6 * 3600, std::vector<uint8_t>(60, 80)},
                                  {kDay + 6 * 3600 + 60, std::vector<uint8_t>(60, 255)}}));
  file.Block(0x35, EncodeTechnicalG2());
  return file.Data();
}

// ---- seeds of the targets that read other outside bytes -----------------

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A unit's answer frame: 80 F0 EE, length, the message, the checksum.
Bytes Frame(const Bytes& message) {
  Bytes f = {0x80, 0xF0, 0xEE, static_cast<uint8_t>(message.size())};
  f.insert(f.end(), message.begin(), message.end());
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(sum);
  return f;
}

bool WriteReaderSeeds(const std::string& folder) {
  bool ok = true;
  const auto dir = [&](const char* target) {
    const std::string d = folder + "/" + target;
    std::filesystem::create_directories(d);
    return d;
  };
  // A card that answers every command well, with zeros as its data; T=0 and T=1.
  const std::string card = dir("card_download");
  for (std::size_t n : {64u, 2048u, 8192u}) {
    Bytes script(n, 0);
    ok &= Write(card, "good-t0-" + std::to_string(n), script);
    script[0] = 1;
    ok &= Write(card, "good-t1-" + std::to_string(n), script);
  }
  // Whole sessions: with a login, with STARTTLS offered, with HELO after a refused EHLO.
  const std::string smtp = dir("smtp_reply");
  const std::string z(1, '\0');
  ok &= Write(smtp, "login",
              Text("220 mail ready\r\n" + z + "250-mail\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n" + z +
                   "334 VXNlcm5hbWU6\r\n" + z + "334 UGFzc3dvcmQ6\r\n" + z + "235 ok\r\n" + z + "250 ok\r\n" +
                   z + "250 ok\r\n" + z + "251 forwarded\r\n" + z + "354 go on\r\n" + z + "250 queued\r\n" +
                   z + "221 bye\r\n"));
  ok &= Write(smtp, "starttls", Text("220 mail\r\n" + z + "250-mail\r\n250 STARTTLS\r\n" + z + "220 go\r\n"));
  ok &= Write(smtp, "helo",
              Text("220-mail\r\n220 more\r\n" + z + "502 no\r\n" + z + "250 hi\r\n" + z +
                   "530 login first\r\n" + z + "250 ok\r\n" + z + "550 no such user\r\n" + z + "250 ok\r\n" +
                   z + "354 go\r\n" + z + "250 ok\r\n" + z + "221 bye\r\n"));
  // A stick's marker and a settings file.
  const std::string ini = dir("ini");
  ok &= Write(ini, "marker",
              Text("[GENERAL]\r\nValid=1\r\nBackupPath=\\Kestrum\\Backups\r\n"
                   "TransferPath = \"..\\..\\etc\"\r\n"));
  ok &= Write(ini, "settings",
              Text("; comment\n[PORTS]\nCOM1=/dev/ttyUSB0\ncom12 = /dev/rfcomm0\nLPT1=x\n"
                   "[POMRICK]\nAutoBackUp=0x1\nAutoImportIn=-7\n[GENERAL]\nValid= 1 \n"));
  // Answers on the line: start communication, a negative answer, response
  // pending, a full sub-message and the last one of a transfer.
  const std::string line = dir("vu_frame");
  Bytes full = {0x76, 0x02, 0x00, 0x01};
  full.resize(255, 0x33);
  Bytes frames = Frame({0xC1, 0xEA, 0x8F});
  for (const Bytes& m :
       {Bytes{0x7F, 0x36, 0x78}, Bytes{0x7F, 0x36, 0xFA}, full, Bytes{0x76, 0x02, 0x00, 0x02, 1, 2, 3}})
    for (uint8_t b : Frame(m)) frames.push_back(b);
  ok &= Write(line, "answers", frames);
  Bytes damaged = Frame({0x50, 0x81});
  damaged.back() ^= 1;
  ok &= Write(line, "damaged", damaged);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds FOLDER\n";
    return 2;
  }
  const std::string root = argv[1];
  // The tachograph files for the file readers, each other reader's inputs in
  // a folder named by its target.
  const std::string folder = root + "/files";
  std::filesystem::create_directories(folder);
  bool ok = WriteReaderSeeds(root);
  for (const char* name : {"card-gen1-a", "card-gen2-a"}) {
    const Bytes card = WrapCardSample(LoadSampleRecords(SampleFolder(name)));
    ok &= Write(folder, std::string(name) + ".ddd", card);
    ok &= WriteSmallCardSeeds(folder, name, card);
  }
  for (const char* name : {"vu-gen1-a", "vu-gen2v2-a"}) {
    ok &= Write(folder, std::string(name) + ".ddd", WrapVuSampleFolder(SampleFolder(name)));
    ok &= WriteSmallVuSeeds(folder, name);
  }
  ok &= Write(folder, "small-card.ddd", SmallDriverCard());
  ok &= Write(folder, "small-vu-gen2v2.ddd", SmallVehicleUnitV2());
  return ok ? 0 : 1;
}
