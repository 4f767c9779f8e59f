// The start page's values: the rows of a card, a vehicle-unit and an
// unrecognised file, the latest labels, generation marks, send states from
// the meta file, the correction note, the hints, and the JSON text the page
// takes them from (no file text can leave its string).

#include "shell/nav_start_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "core/globals.h"
#include "core/text_table.h"
#include "store/stored_file_record.h"
#include "tests/support/settings_file.h"

namespace {

// Googletest builds a new fixture object for each test, so each one starts with its own settings
// file and a newly initialised text table.
class StartPageTest : public ::testing::Test {
 protected:
  // m_settings is a member, so it is already constructed when SetUp runs and its folder can be
  // handed to the table.
  void SetUp() override { g_TextTable.Init(m_settings.Folder().Path(), "Kestrum_", g_SettingsFile, false); }

  // A card record with its three identity fields filled and nothing set about sending, generation
  // or correction. Tests take a copy and change only the fields they are about.
  static StoredFileRecord Card() {
    StoredFileRecord r;
    r.m_nType = 1;
    r.m_szKindText = "Driver Card";
    r.m_szIdentity1 = "ANNA SMITH";
    r.m_szIdentity2 = "L1234567";
    r.m_szIdentity3 = "D0000000000001";
    r.m_strExpiry = "31/12/2030";
    r.m_szFileName = "anna.esm";
    r.m_szFileTimeText = "05/03/2024 10:00:00";
    return r;
  }
  // Takes the label column alone, blank rows included, so that one comparison checks the wording,
  // the order and where the unused rows begin.
  static std::vector<std::string> Labels(const StartPageContent& page) {
    std::vector<std::string> out;
    for (const auto& row : page.rows) out.push_back(row.label);
    return out;
  }
  static std::vector<std::string> Values(const StartPageContent& page) {
    std::vector<std::string> out;
    for (const auto& row : page.rows) out.push_back(row.value);
    return out;
  }

  ScopedSettingsFile m_settings;
};

TEST_F(StartPageTest, CardFileRowsWithAndWithoutLatestLabels) {
  const StoredFileRecord card = Card();
  // The empty braces carry no send action, so the sent status comes from the record's own flag.
  const StartPageContent files = MakeStartPageContent(&card, false, false, {});
  EXPECT_EQ(files.title, "Driver Card");
  EXPECT_TRUE(files.tasksVisible);
  EXPECT_EQ(files.tasksTitle, "File Tasks");
  // The task list has five fixed slots; those without a task hold empty text instead of being left
  // out.
  EXPECT_EQ(files.tasks,
            (std::array<std::string, 5>{"View this file", "Send file(s)", "Remove file(s)", "", ""}));
  // A card uses seven of the eight rows: four for identity and expiry, three for the file. The
  // eighth stays blank unless there is a correction note.
  EXPECT_EQ(Labels(files),
            (std::vector<std::string>{"Driver", "Driving License Number", "Card number", "Expiry date",
                                      "File Name", "File Date", "Sent Status", ""}));
  EXPECT_EQ(Values(files), (std::vector<std::string>{"ANNA SMITH", "L1234567", "D0000000000001", "31/12/2030",
                                                     "anna.esm", "05/03/2024 10:00:00", "Not sent", ""}));

  // The second argument alone switches the three file rows, 4 to 6, to their "Latest" labels.
  const StartPageContent drivers = MakeStartPageContent(&card, true, false, {});
  EXPECT_EQ(drivers.rows[4].label, "Latest File Name");
  EXPECT_EQ(drivers.rows[5].label, "Latest File Date");
  EXPECT_EQ(drivers.rows[6].label, "Latest File Sent Status");
}

TEST_F(StartPageTest, VehicleUnitAndUnrecognisedFiles) {
  // A vehicle unit has three rows before the file rows, one fewer than a card, so the file rows
  // start at index 3 and two blank rows remain.
  StoredFileRecord vu;
  vu.m_nType = kStoredTypeVehicleUnit;
  vu.m_szKindText = "Vehicle Unit";
  vu.m_szIdentity1 = "AB-123";
  vu.m_szIdentity2 = "VINAB123000000001";
  vu.m_szDownloadTimeText = "01/06/2025 08:00:00";
  vu.m_szFileName = "ab.ddd";
  vu.m_szFileTimeText = "01/06/2025 09:00:00";
  vu.m_nGeneration = 3;
  vu.m_bSent = true;
  const StartPageContent page = MakeStartPageContent(&vu, true, false, {});
  EXPECT_EQ(Labels(page), (std::vector<std::string>{"Vehicle Registration Number", "VIN", "Download Time",
                                                    "Latest File Name", "Latest File Date",
                                                    "Latest File Sent Status", "", ""}));
  // Generation 3 adds its mark to the file date, not to the name or the download time.
  EXPECT_EQ(page.rows[4].value, "01/06/2025 09:00:00 (G2.2)");
  EXPECT_EQ(page.rows[5].value, "Sent") << "sent with no action recorded";

  // With no identity rows the file rows move up to index 0, which puts the sent status at 2 and
  // the first blank row at 3.
  StoredFileRecord other;
  other.m_nType = kStoredTypeUnrecognised;
  other.m_szKindText = "Unknown";
  other.m_szFileName = "notes.bin";
  const StartPageContent unknown = MakeStartPageContent(&other, false, false, {});
  EXPECT_EQ(unknown.rows[0].label, "File Name");
  EXPECT_EQ(unknown.rows[0].value, "notes.bin");
  EXPECT_EQ(unknown.rows[2].label, "Sent Status");
  EXPECT_EQ(unknown.rows[3].label, "");
}

TEST_F(StartPageTest, GenerationMarksSendActionsAndCorrectionNote) {
  // A mark brings its own leading space, so it can be appended directly to a date; generations 0
  // and 1 add nothing.
  EXPECT_EQ(GenerationMark(0), "");
  EXPECT_EQ(GenerationMark(1), "");
  EXPECT_EQ(GenerationMark(2), " (G2)");
  EXPECT_EQ(GenerationMark(3), " (G2.2)");
  EXPECT_EQ(GenerationMark(4), " (new ver)");

  const uint32_t when = 1709632800;  // 2024-03-05 10:00 UTC
  // The expected time is made by the formatting function itself, so the cases hold whatever time
  // zone it applies.
  const std::string time = FormatDateTimeText(when);
  struct Case {
    int action;
    bool sent;
    std::string value;
  };
  // The record's flag decides only for action 0. Actions 1 to 3 name the way of sending, and the
  // unknown action 7 reads "Not sent" although the flag is true.
  const Case cases[] = {
      {0, false, "Not sent"},
      {0, true, "Sent"},
      {1, true, "Sent by email: " + time},
      {2, true, "Sent to folder: " + time},
      {3, true, "Sent to Kestrum USB stick: " + time},
      {7, true, "Not sent"},
  };
  for (const Case& c : cases) {
    StoredFileRecord card = Card();
    card.m_bSent = c.sent;
    EXPECT_EQ(MakeStartPageContent(&card, false, false, {c.action, static_cast<int>(when)}).rows[6].value,
              c.value)
        << c.action;
  }

  StoredFileRecord corrected = Card();
  // The header flag with kind 2 fills the eighth row, and the kind appears in the text as the
  // error type.
  corrected.m_bHeader = true;
  corrected.m_nHeaderKind = 2;
  const StartPageContent page = MakeStartPageContent(&corrected, false, false, {});
  EXPECT_EQ(page.rows[7].label, "Note");
  EXPECT_EQ(page.rows[7].value,
            "This file contains errors that have been corrected by Kestrum (error type 2)");
}

TEST_F(StartPageTest, HintsWithoutASelection) {
  // A null record is valid input and gives the hint to choose a file, with the tasks hidden.
  const StartPageContent none = MakeStartPageContent(nullptr, false, false, {});
  EXPECT_EQ(none.title, "No file selected");
  EXPECT_EQ(none.rows[0].label, "Choose a file");
  EXPECT_EQ(none.rows[0].value, "Please click on an item in the list to see more details");
  EXPECT_EQ(none.rows[1].label, "");
  EXPECT_FALSE(none.tasksVisible);

  const StartPageContent empty = MakeStartPageHint(true);
  EXPECT_EQ(empty.title, "No files loaded");
  EXPECT_EQ(empty.rows[0].label, "Download or import");
  EXPECT_EQ(empty.rows[0].value, "Please insert a driver's card or VU downloading device");
  EXPECT_FALSE(empty.tasksVisible);
}

TEST_F(StartPageTest, JsonCarriesHostileTextAsText) {
  StoredFileRecord card = Card();
  card.m_szIdentity1 = "<script>alert(1)</script> \"O'Neil\" \\ </script>";
  // The length is given explicitly: 3 letters, 2 bytes that are not valid UTF-8, a space, 5
  // letters and a control byte make 12.
  card.m_szIdentity2 = std::string("bad\xff\xfe bytes\x01", 12);
  const StartPageContent page = MakeStartPageContent(&card, false, false, {});
  const std::string json = StartPageJson(page);
  // A "<" must not appear even in escaped text's raw form, since "</script" inside a string would
  // end an inline script element. Parsing below must still give the character back, so dropping it
  // would fail too.
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(json.find("</script"), std::string::npos);
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["title"], "Driver Card");
  EXPECT_EQ(parsed["values"][0], card.m_szIdentity1);
  // Each invalid byte becomes one replacement character (EF BF BD), so two bytes give two; the
  // control byte comes through unchanged.
  EXPECT_EQ(parsed["values"][1], "bad\xEF\xBF\xBD\xEF\xBF\xBD bytes\x01");
  // Blank rows and blank tasks are sent too, so the arrays keep their full lengths of 8 and 5.
  EXPECT_EQ(parsed["names"].size(), 8u);
  EXPECT_EQ(parsed["tasks"].size(), 5u);
  EXPECT_EQ(parsed["tasksVisible"], true);
  EXPECT_EQ(parsed["tasksTitle"], "File Tasks");
}

}  // namespace
