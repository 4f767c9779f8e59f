// The card download engine against a real pcscd with the vpcd virtual reader
// and the simulated tachograph card of tests/peers/cardsim.

#include "download/card_download.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/esm_file.h"
#include "support/card_sim.h"
#include "tests/support/sample_records.h"

namespace {

// One element of a card download file.
struct Element {
  uint16_t fid = 0;
  int appendix = 0;
  std::vector<uint8_t> data;
};

// Splits a card download file into its elements, in file order (the card
// model keeps only the ones it uses); nothing when an element runs past the
// end or the appendix is out of range.
std::optional<std::vector<Element>> SplitElements(const std::vector<uint8_t>& bytes) {
  std::vector<Element> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 5) return std::nullopt;
    Element e;
    e.fid = static_cast<uint16_t>(bytes[pos] << 8 | bytes[pos + 1]);
    e.appendix = bytes[pos + 2];
    std::size_t n = static_cast<std::size_t>(bytes[pos + 3] << 8 | bytes[pos + 4]);
    if (e.appendix > 3 || bytes.size() - pos - 5 < n) return std::nullopt;
    e.data.assign(bytes.begin() + static_cast<long>(pos) + 5, bytes.begin() + static_cast<long>(pos + 5 + n));
    out.push_back(std::move(e));
    pos += 5 + n;
  }
  return out;
}

std::string Hex16(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// The simulator's stand-in signature: SHA-256 of "DIR:FID:" and the EF's
// bytes, stretched to the signature length. Matching it shows the card hashed
// the very EF whose signature element follows.
std::vector<uint8_t> ExpectedSignature(const std::string& dir, uint16_t fid, const std::vector<uint8_t>& data,
                                       std::size_t length) {
  std::vector<uint8_t> message;
  std::string prefix = dir + ":" + Hex16(fid) + ":";
  message.insert(message.end(), prefix.begin(), prefix.end());
  message.insert(message.end(), data.begin(), data.end());
  uint8_t hash[SHA256_DIGEST_LENGTH];
  SHA256(message.data(), message.size(), hash);
  std::vector<uint8_t> out;
  while (out.size() < length) {
    uint8_t block[SHA256_DIGEST_LENGTH + 1];
    std::copy(hash, hash + SHA256_DIGEST_LENGTH, block);
    block[SHA256_DIGEST_LENGTH] = static_cast<uint8_t>(out.size() & 0xFF);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(block, sizeof block, digest);
    out.insert(out.end(), digest, digest + SHA256_DIGEST_LENGTH);
  }
  out.resize(length);
  return out;
}

class RecordingProgress : public CardDownloadProgress {
 public:
  // cancelAt: the progress call (counted from 1) that answers "cancel".
  explicit RecordingProgress(long cancelAt = 0) : m_cancelAt(cancelAt) {}
  bool OnProgress(long position, long total) override {
    calls.push_back({position, total});
    return m_cancelAt == 0 || static_cast<long>(calls.size()) < m_cancelAt;
  }
  void SetStatusText(const std::string& text) override { texts.insert(text); }

  std::vector<std::pair<long, long>> calls;
  std::set<std::string> texts;

 private:
  long m_cancelAt;
};

struct Download {
  int result = 0;
  std::vector<uint8_t> bytes;
  std::vector<cardsim::CardFile> manifest;
  cardsim::Stats stats;
  RecordingProgress progress;
  bool tempFileLeft = false;
  DWORD protocol = 0;
  std::vector<std::string> commands;  // as the card received them, in hex
  int lastTransmitError = 0;          // CardLastTransmitError after the download
};

std::string SamplesFolder(const char* card) {
  std::string folder = testsupport::SampleFolder(card);
  return std::filesystem::exists(folder) ? folder : std::string();
}

class CardDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cardsim::PcscdAvailable())
      GTEST_SKIP() << "pcscd with the vpcd virtual reader is not running (tools/test starts it)";
    m_lock.emplace();
  }

  // Inserts a simulated card with these switches, downloads it the way the
  // card reader monitor does, optionally runs more on the same connection.
  Download Run(std::vector<std::string> switches, long cancelAt = 0,
               const std::function<void()>& afterDownload = {}) {
    Download d{0, {}, {}, {}, RecordingProgress(cancelAt)};
    cardsim::Simulator card(std::move(switches));
    EXPECT_TRUE(card.Inserted()) << "the simulated card never reached the reader";
    {
      cardsim::Connection connection;
      EXPECT_TRUE(connection.Ok()) << "connect/transaction failed: " << std::hex << connection.Result();
      if (!connection.Ok()) return d;
      d.protocol = connection.Protocol();
      std::string folder = card.Folder().string();
      d.result = DownloadCardToBytes(connection.Card(), connection.Protocol(), d.progress, d.bytes, folder);
      d.tempFileLeft = std::filesystem::exists(card.Folder() / "tf_temp.esm");
      d.lastTransmitError = CardLastTransmitError();
      if (afterDownload) afterDownload();
    }
    card.Remove();
    d.manifest = card.Manifest();
    d.stats = card.ReadStats();
    d.commands = card.Commands();
    return d;
  }

  std::optional<cardsim::SlotLock> m_lock;
};

const cardsim::CardFile* FindFile(const std::vector<cardsim::CardFile>& files, const std::string& dir,
                                  uint16_t fid) {
  for (const auto& f : files)
    if (f.dir == dir && f.fid == fid) return &f;
  return nullptr;
}

uint16_t Fid(const CardEFEntry& row) { return static_cast<uint16_t>(row.fid[0] << 8 | row.fid[1]); }

// The elements a download of this card must hold, in order: every EF of the
// tables that the card has (a missing version-2 EF has none), signed ones
// followed by their signature.
struct Expected {
  std::string dir;
  const CardEFEntry* row;
};
std::vector<Expected> ExpectedOrder(const std::vector<cardsim::CardFile>& manifest, int generation) {
  std::vector<Expected> out;
  for (int i = 0; i < 16; ++i) out.push_back({i < 2 ? "MF" : "G1", &g_CardEFTableG1[i]});
  if (generation >= 2)
    for (const auto& row : g_CardEFTableG2) out.push_back({"G2", &row});
  if (generation >= 3)
    for (const auto& row : g_CardEFTableG22)
      if (FindFile(manifest, "G2", Fid(row))) out.push_back({"G2", &row});
  return out;
}

// Checks the whole file against the card: element order, appendix bytes,
// lengths, data equal to the card's files, signatures over the right EF.
void ExpectFileMatchesCard(const Download& d, int generation, std::size_t signatureLength) {
  ASSERT_EQ(d.result, 0);
  EXPECT_FALSE(d.tempFileLeft);
  auto elements = SplitElements(d.bytes);
  ASSERT_TRUE(elements.has_value()) << "the download is not a sequence of whole elements";
  auto expected = ExpectedOrder(d.manifest, generation);
  std::size_t at = 0;
  for (const auto& e : expected) {
    const cardsim::CardFile* file = FindFile(d.manifest, e.dir, Fid(*e.row));
    ASSERT_NE(file, nullptr) << e.dir << " " << Hex16(Fid(*e.row));
    bool second = e.dir == "G2";
    ASSERT_LT(at, elements->size()) << "file ends before " << e.dir << " " << Hex16(Fid(*e.row));
    const Element& data = (*elements)[at++];
    EXPECT_EQ(data.fid, Fid(*e.row));
    EXPECT_EQ(data.appendix, second ? 2 : 0) << Hex16(data.fid);
    EXPECT_EQ(data.data, file->data) << e.dir << " " << Hex16(data.fid) << ": " << data.data.size()
                                     << " bytes read, " << file->data.size() << " on the card";
    if (!e.row->isSigned) continue;
    ASSERT_LT(at, elements->size());
    const Element& signature = (*elements)[at++];
    EXPECT_EQ(signature.fid, Fid(*e.row));
    EXPECT_EQ(signature.appendix, second ? 3 : 1);
    std::size_t length = second ? signatureLength : 128;
    EXPECT_EQ(signature.data, ExpectedSignature(e.dir, file->fid, file->data, length)) << Hex16(data.fid);
  }
  EXPECT_EQ(at, elements->size()) << "elements beyond the expected ones";

  // The card model takes the file, and what it points at is the card's.
  CESM_File model;
  ASSERT_EQ(model.Parse(d.bytes.data(), d.bytes.size()), 1) << model.GetParseError();
  EXPECT_EQ(model.m_nGeneration, generation);
  EXPECT_EQ(model.m_nCardType, 1);
  EXPECT_FALSE(model.m_bWrapped);
  auto same = [&](const CardElement& element, const char* dir, uint16_t fid) {
    const cardsim::CardFile* file = FindFile(d.manifest, dir, fid);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(element) << dir << " " << Hex16(fid);
    EXPECT_EQ(std::vector<uint8_t>(element.data, element.data + element.size), file->data)
        << dir << " " << Hex16(fid);
  };
  // The last EF Identification read wins; the other records are the first generation's.
  same(model.m_Identification, generation >= 2 ? "G2" : "G1", 0x0520);
  same(model.m_ApplicationIdentification, "G1", 0x0501);
  same(model.m_EventsData, "G1", 0x0502);
  same(model.m_FaultsData, "G1", 0x0503);
  same(model.m_DriverActivityData, "G1", 0x0504);
  same(model.m_VehiclesUsed, "G1", 0x0505);
  same(model.m_DrivingLicenceInfo, "G1", 0x0521);
  same(model.m_SpecificConditions, "G1", 0x0522);
  same(model.m_CardCertificate, "G1", 0xC100);
  if (generation >= 3 && FindFile(d.manifest, "G2", 0x0529)) same(model.m_LoadUnloadOperations, "G2", 0x0529);
  std::string holder;
  EXPECT_TRUE(model.GetHolderName(holder, nullptr));

  long total = generation == 1   ? kCardProgressTotalG1
               : generation == 2 ? kCardProgressTotalG2
                                 : kCardProgressTotalG22;
  ASSERT_FALSE(d.progress.calls.empty());
  EXPECT_EQ(d.progress.calls.back(), std::make_pair(total, total));
}

struct EndToEndCase {
  const char* label;
  int generation;
  std::vector<std::string> switches;
  // Sample records behind the card, or null for synthetic content; without
  // the shared samples folder the card is synthetic throughout.
  const char* samples;
  std::size_t signatureLength;
};

TEST_F(CardDownloadTest, DownloadsEachGenerationWithItsContentAndOrder) {
  const std::vector<EndToEndCase> cases = {
      {"first generation, sample records, T=1",
       1,
       {"--generation", "1", "--protocol", "t1"},
       "card-gen1-a",
       128},
      {"first generation, T=0, data through GET RESPONSE",
       1,
       {"--generation", "1", "--protocol", "t0", "--t0-get-response"},
       nullptr,
       128},
      {"second generation, sample records, T=0 (signature by 6Cxx)",
       2,
       {"--generation", "2", "--protocol", "t0"},
       "card-gen2-a",
       64},
      {"second generation, T=1, 132-byte signatures",
       2,
       {"--generation", "2", "--protocol", "t1", "--signature-length", "132"},
       "card-gen2-a",
       132},
      {"second generation version 2, T=1", 3, {"--generation", "3", "--protocol", "t1"}, "card-gen2-a", 64},
      {"second generation version 2, T=0, GET RESPONSE, 96-byte signatures",
       3,
       {"--generation", "3", "--protocol", "t0", "--t0-get-response", "--signature-length", "96"},
       nullptr,
       96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto switches = c.switches;
    if (c.samples) {
      std::string folder = SamplesFolder(c.samples);
      if (!folder.empty()) {
        switches.push_back("--records");
        switches.push_back(folder);
      }
    }
    Download d = Run(switches);
    bool t0 = std::find(switches.begin(), switches.end(), "t0") != switches.end();
    EXPECT_EQ(d.protocol, t0 ? static_cast<DWORD>(SCARD_PROTOCOL_T0) : static_cast<DWORD>(SCARD_PROTOCOL_T1));
    ExpectFileMatchesCard(d, c.generation, c.signatureLength);
    // The status line names what is read in words, nothing else.
    std::set<std::string> said = {"Reading card: first-generation data"};
    if (c.generation >= 2) said.insert("Reading card: second-generation data");
    if (c.generation >= 3) said.insert("Reading card: second-generation version 2 data");
    EXPECT_EQ(d.progress.texts, said);
  }
}

// The download asks for nothing beyond what its algorithm needs: per EF one
// SELECT, blocks of 255 bytes (a certificate of unknown size: one block of
// its minimum size, single bytes after it and one end-of-file read), the hash
// and the signature of a signed EF (under T=0 a second-generation signature
// asked with Le 00 costs one 6Cxx round more), and the SELECTs of the
// applications with the probe for the second generation and its version 2.
TEST_F(CardDownloadTest, SendsOnlyTheCommandsTheReadNeeds) {
  struct Case {
    int generation;
    const char* protocol;
  };
  for (const Case& c : {Case{1, "t1"}, Case{2, "t0"}, Case{3, "t1"}}) {
    SCOPED_TRACE(std::to_string(c.generation) + c.protocol);
    Download d = Run({"--generation", std::to_string(c.generation), "--protocol", c.protocol});
    ASSERT_EQ(d.result, 0);
    // 3F 00 before EF ICC; the Tachograph_G2 probe, 3F 00 and Tachograph;
    // the 05 25 probe and Tachograph_G2.
    long expected = 4 + (c.generation >= 2 ? 2 : 0);
    for (const auto& e : ExpectedOrder(d.manifest, c.generation)) {
      const long n = static_cast<long>(FindFile(d.manifest, e.dir, Fid(*e.row))->data.size());
      const bool certificate = e.dir == "G2" && e.row->fid[0] == 0xC1;
      expected += 1;
      expected += certificate ? 1 + (n - e.row->minimumSize) + 1 : (n + 254) / 255;
      if (e.row->isSigned) expected += 2 + (e.dir == "G2" && std::string(c.protocol) == "t0" ? 1 : 0);
    }
    EXPECT_EQ(static_cast<long>(d.commands.size()), expected);
    EXPECT_EQ(d.stats.commands, expected);
  }

  // EF Card Sign Certificate of 204 bytes: Le 204, then Le 1 at offset 204 (6B 00).
  Download d = Run({"--generation", "2", "--cert-sizes", "204,204,204"});
  ASSERT_EQ(d.result, 0);
  auto select = std::find(d.commands.begin(), d.commands.end(), "00A4020C02C101");
  ASSERT_GT(std::distance(select, d.commands.end()), 3L);
  EXPECT_EQ(*(select + 1), "00B00000CC");
  EXPECT_EQ(*(select + 2), "00B000CC01");
  EXPECT_EQ(*(select + 3), "00A4020C02C108");
}

// The answers at the end of a file: the second-generation certificates are
// read to their end, whatever the card answers there.
TEST_F(CardDownloadTest, ReadsCertificatesToEachEndOfFileAnswer) {
  for (const char* eof : {"6B00", "6700", "6C"}) {
    for (const char* protocol : {"t0", "t1"}) {
      SCOPED_TRACE(std::string(eof) + " " + protocol);
      Download d =
          Run({"--generation", "2", "--protocol", protocol, "--eof", eof, "--cert-sizes", "204,205,230"});
      ExpectFileMatchesCard(d, 2, 64);
    }
  }
}

// A card that answers with more bytes than asked: only the bytes asked for
// are taken, and an answer too long for any command fails the read.
TEST_F(CardDownloadTest, TakesNoMoreThanAskedFromOverlongAnswers) {
  Download d = Run({"--generation", "2", "--protocol", "t1", "--overlong", "255"});
  ExpectFileMatchesCard(d, 2, 64);

  Download far = Run({"--generation", "1", "--protocol", "t1", "--overlong-unbounded", "300"});
  EXPECT_EQ(far.result, kCardDownloadFailed);
  EXPECT_TRUE(far.bytes.empty());
  EXPECT_FALSE(far.tempFileLeft);
}

struct FailureCase {
  const char* label;
  std::vector<std::string> switches;
  int result;
  bool cardLost = false;  // a transmission failed: the card went away
};

// Every failure ends the download with its number and leaves no bytes and no
// temporary file behind.
TEST_F(CardDownloadTest, EachFailureGivesItsNumberAndNoFile) {
  const std::vector<FailureCase> cases = {
      {"EF Identification missing", {"--generation", "1", "--missing", "G1:0520"}, kCardDownloadFailed},
      {"EF ICC missing", {"--generation", "1", "--missing", "MF:0002"}, kCardDownloadFailed},
      {"EF Identification refused: not a driver card",
       {"--generation", "2", "--refuse-identification"},
       kCardNotDriverCard},
      {"second-generation EF Events Data missing",
       {"--generation", "2", "--missing", "G2:0502"},
       kCardDownloadFailed},
      {"version-2 Application Identification missing",
       {"--generation", "3", "--missing", "G2:0525", "--missing", "G2:0501"},
       kCardDownloadFailed},
      {"every signature refused", {"--generation", "1", "--refuse-signature", "all"}, kCardDownloadFailed},
      {"one second-generation signature refused",
       {"--generation", "2", "--refuse-signature", "0504"},
       kCardDownloadFailed},
      {"Application Identification short",
       {"--generation", "1", "--short-file", "G1:0501"},
       kCardDownloadFailed},
      {"second-generation Application Identification short",
       {"--generation", "2", "--short-file", "G2:0501"},
       kCardDownloadFailed},
      {"Application Identification V2 short",
       {"--generation", "3", "--short-file", "G2:0525"},
       kCardDownloadFailed},
      {"READ BINARY answers success without data, again and again",
       {"--generation", "1", "--empty-answers"},
       kCardDownloadFailed},
      {"load/unload records beyond the EF buffer",
       {"--generation", "3", "--loads", "1700"},
       kCardDownloadFailed},
      // A card pulled in the middle of a command: that answer has no status
      // bytes (10031), and later commands fail to transmit.
      {"card removed at once", {"--generation", "1", "--remove-after", "0"}, kCardErrNotReady, true},
      // Removed before the G2 probe: the probe fails, then the Tachograph SELECT.
      {"card removed after EF IC", {"--generation", "1", "--remove-after", "5"}, kCardDownloadFailed, true},
      // Commands 9-12: SELECT 0501, PERFORM HASH, READ BINARY, COMPUTE SIGNATURE.
      {"card removed at PERFORM HASH", {"--generation", "1", "--remove-after", "9"}, kCardErrNotReady, true},
      {"card removed at READ BINARY",
       {"--generation", "1", "--remove-after", "10"},
       kCardDownloadFailed,
       true},
      {"card removed at COMPUTE SIGNATURE",
       {"--generation", "1", "--remove-after", "11"},
       kCardErrNotReady,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Download d = Run(c.switches);
    EXPECT_EQ(d.result, c.result);
    EXPECT_TRUE(d.bytes.empty());
    EXPECT_FALSE(d.tempFileLeft);
    EXPECT_EQ(d.lastTransmitError != 0, c.cardLost) << d.lastTransmitError;
  }
}

// An EF shorter than its Application Identification says: whatever the card
// answers past the end (67 00 included, after which smaller blocks are
// asked for), every byte it holds is read and the download succeeds.
TEST_F(CardDownloadTest, ReadsShortFilesToTheirLastByte) {
  for (const char* eof : {"6B00", "6700", "6C"}) {
    SCOPED_TRACE(eof);
    Download d =
        Run({"--generation", "2", "--eof", eof, "--short-file", "G1:0504", "--short-file", "G2:0505"});
    ExpectFileMatchesCard(d, 2, 64);
  }
}

// A second download on the same connection, and one of a card that another
// program left inside the Tachograph application, start at the master file.
TEST_F(CardDownloadTest, StartsAtTheMasterFileWhereverTheCardWasLeft) {
  cardsim::Simulator card({"--generation", "2"});
  ASSERT_TRUE(card.Inserted());
  const std::string folder = card.Folder().string();
  {
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, cardsim::Simulator::FindReader(context).c_str(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &handle, &protocol),
              SCARD_S_SUCCESS);
    const uint8_t selectTachograph[] = {0x00, 0xA4, 0x04, 0x0C, 0x06, 0xFF, 0x54, 0x41, 0x43, 0x48, 0x4F};
    uint8_t answer[258];
    DWORD length = sizeof answer;
    SCARD_IO_REQUEST pci{protocol, sizeof(SCARD_IO_REQUEST)};
    ASSERT_EQ(
        SCardTransmit(handle, &pci, selectTachograph, sizeof selectTachograph, nullptr, answer, &length),
        SCARD_S_SUCCESS);
    SCardDisconnect(handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
  }
  cardsim::Connection connection;
  ASSERT_TRUE(connection.Ok());
  std::vector<uint8_t> first, second;
  RecordingProgress progress;
  EXPECT_EQ(DownloadCardToBytes(connection.Card(), connection.Protocol(), progress, first, folder), 0);
  EXPECT_EQ(DownloadCardToBytes(connection.Card(), connection.Protocol(), progress, second, folder), 0);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// A version-2 EF the card lacks (SELECT 6A 82) has no element; the rest is read.
TEST_F(CardDownloadTest, SkipsMissingVersionTwoFiles) {
  Download d = Run({"--generation", "3", "--missing", "G2:0529"});
  ExpectFileMatchesCard(d, 3, 64);
  auto elements = SplitElements(d.bytes);
  ASSERT_TRUE(elements.has_value());
  for (const auto& e : *elements) EXPECT_NE(e.fid, 0x0529);
  EXPECT_EQ(elements->back().fid, 0x0530);
}

// Cancelling during a long EF: no further block is asked for.
TEST_F(CardDownloadTest, CancelStopsBeforeTheNextBlock) {
  Download full = Run({"--generation", "1"});
  ASSERT_EQ(full.result, 0);
  long reads = full.stats.byInstruction["B0"];

  // Progress calls 1-3 come from EF ICC and EF IC; cancel well inside the run.
  const long cancelAt = 40;
  Download d = Run({"--generation", "1"}, cancelAt);
  EXPECT_EQ(d.result, kCardDownloadFailed);
  EXPECT_TRUE(d.bytes.empty());
  EXPECT_EQ(static_cast<long>(d.progress.calls.size()), cancelAt);
  EXPECT_LT(d.stats.byInstruction["B0"], reads);
  // Each READ BINARY follows a progress call that allowed it.
  EXPECT_LT(d.stats.byInstruction["B0"], cancelAt);
}

TEST_F(CardDownloadTest, WritesTheDownloadTimeToEachApplication) {
  const uint32_t when = 0x5F5E1000;
  const std::vector<uint8_t> bytes = {0x5F, 0x5E, 0x10, 0x00};
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    bool written = false;
    Download d =
        Run({"--generation", std::to_string(generation)}, 0, [&] { written = CardWriteDownloadTime(when); });
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(written);
    EXPECT_EQ(d.stats.cardDownload["G1"], bytes);
    if (generation == 2) {
      EXPECT_EQ(d.stats.cardDownload["G2"], bytes);
    }
  }

  // The second-generation EF cannot be written: the result says so.
  bool written = true;
  Download d =
      Run({"--generation", "2", "--missing", "G2:050E"}, 0, [&] { written = CardWriteDownloadTime(when); });
  EXPECT_NE(d.result, 0);  // the download itself needs that EF
  EXPECT_FALSE(written);
  EXPECT_EQ(d.stats.cardDownload["G1"], bytes);
}

// Output that cannot be written fails the download; nothing is reported as read.
TEST_F(CardDownloadTest, FailsWhenTheOutputCannotBeWritten) {
  cardsim::Simulator card({"--generation", "1"});
  ASSERT_TRUE(card.Inserted());
  cardsim::Connection connection;
  ASSERT_TRUE(connection.Ok());
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  RecordingProgress progress;
  EXPECT_EQ(DownloadCard(connection.Card(), full, connection.Protocol(), progress), kCardDownloadFailed);
  std::fclose(full);
}

TEST(CardDownloadToBytes, TemporaryFileThatCannotBeMadeFailsBeforeAnyCommand) {
  RecordingProgress progress;
  std::vector<uint8_t> bytes = {1, 2, 3};
  std::string folder =
      (std::filesystem::temp_directory_path() / "kestrum-no-such-folder" / "deeper").string();
  EXPECT_EQ(DownloadCardToBytes(0, SCARD_PROTOCOL_T1, progress, bytes, folder), kCardTempFileFailed);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(progress.calls.empty());
}

// The tables as the cards define them: their maximum sizes make the progress totals.
TEST(CardEFTables, MaximumSizesMakeTheProgressTotals) {
  auto sum = [](const CardEFEntry* rows, int n) {
    long s = 0;
    for (int i = 0; i < n; ++i) s += rows[i].maximumSize;
    return s;
  };
  EXPECT_EQ(sum(g_CardEFTableG1, 16), kCardProgressTotalG1);
  EXPECT_EQ(sum(g_CardEFTableG1, 16) + sum(g_CardEFTableG2, 17), kCardProgressTotalG2);
  EXPECT_EQ(kCardProgressTotalG2 + sum(g_CardEFTableG22, 6), kCardProgressTotalG22);
}

TEST(CardErrorNumbers, MapPcscResults) {
  const std::vector<std::pair<LONG, int>> cases = {
      {SCARD_S_SUCCESS, 0},
      {SCARD_E_NO_SERVICE, 10001},
      {SCARD_E_SERVICE_STOPPED, 10001},
      {SCARD_E_INSUFFICIENT_BUFFER, 10002},
      {SCARD_E_PROTO_MISMATCH, 10004},
      {SCARD_E_NOT_TRANSACTED, 10005},
      {SCARD_E_SHARING_VIOLATION, 10006},
      {SCARD_W_UNRESPONSIVE_CARD, 10030},
      {SCARD_E_READER_UNAVAILABLE, 10031},
      {SCARD_E_INVALID_HANDLE, 10032},
      {SCARD_W_REMOVED_CARD, 10033},
      {SCARD_W_RESET_CARD, 10033},
      {SCARD_E_SYSTEM_CANCELLED, 10034},
      {SCARD_E_UNKNOWN_READER, 10035},
  };
  for (const auto& [pcsc, number] : cases) EXPECT_EQ(CardErrorFromPcsc(pcsc), number) << std::hex << pcsc;
}

}  // namespace
