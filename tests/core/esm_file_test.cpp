/*
 * Checks how CESM_File turns the raw bytes of a tachograph card file into a model, and what its
 * getters return from that model. Each card test builds a byte image with CardFileBuilder, passes
 * it to Parse, and then looks at the return value, the public fields or the getters. Parse has to
 * come first, and the byte buffer has to outlive the model, because the elements in the model
 * point into that buffer. The last test needs no card and looks up file ids in the static tag
 * table.
 */
#include "core/esm_file.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/daily_activity.h"
#include "tests/support/card_elements.h"
#include "tests/support/card_file_builder.h"

namespace {

using namespace testsupport;

// Midnight UTC, so hours and minutes can be added as plain second offsets: kDay1 + 3630 is
// 01:00:30 on that day.
constexpr uint32_t kDay1 = 1577836800;  // 2020-01-01

// A card with EF Application Identification (and the given events per type)
// followed by the given elements, padded to 1000 bytes.
CardFileBuilder CardWith(uint8_t eventsPerType = 1) {
  // The builder comes back without padding. Callers get past the 1000-byte minimum themselves,
  // either with PadTo(1000) or by adding an element of 1100 bytes. The first argument matters to
  // any events element added later, since the size required there is derived from it.
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(eventsPerType, 1, 120, 2));
  return b;
}

struct ParseCase {
  const char* what;
  // Held by value, so the bytes stay alive while the model of that case points into them.
  Bytes file;
  // Expected return value of Parse: 1 for an accepted file, 0 for a rejected one.
  int result;
};

// Order matters in these images: the per-type counts come from 0x0501, so an events element placed
// before it is rejected even when its size would fit. The same holds for the generation 2 records,
// whose counts are supplied through 0x0525 ahead of 0x0528, 0x0529 or 0x0530.
TEST(CardFile, ParseCases) {
  // Large enough to lift a file over the 1000-byte minimum on its own, so cases without PadTo are
  // decided by their elements and not by the file length.
  const Bytes pad(1100, 0);
  Bytes strayTail = CardWith().Add(0x0002, kG1Data, pad).Bytes();
  // Three bytes are fewer than the five of an element header, so they cannot start another element
  // and count as a tail.
  strayTail.insert(strayTail.end(), {1, 2, 3});

  // Sizes behind the limits: events need 144 bytes per event counted for each type, so 6 need 864
  // and 7 need 1008, which 864 bytes cannot hold. Generation 2 records follow a 2-byte pointer: 2
  // load/unload records need 2 + 2 * 20 = 42, 2 border crossings 2 + 2 * 17 = 36, 3 load types 2 +
  // 3 * 5 = 17. With a count of zero even the pointer may be absent. In the damaged-length case
  // the header claims 10 bytes but 8 follow, so the next element would be read from 2 bytes inside
  // its header.
  const ParseCase cases[] = {
      {"999 bytes are too short", Bytes(999, 0), 0},
      {"1000 bytes of whole elements", CardWith().PadTo(1000).Bytes(), 1},
      {"three stray bytes after the last element", strayTail, 1},
      {"appendix 4", CardWith().Add(0x0002, 4, pad).Bytes(), 0},
      {"unknown file id, second-generation signature: skipped",
       CardWith().Add(0x4711, kG2Signature, pad).Bytes(), 1},
      // An element of a later generation's file, its length sound, is passed
      // over; one whose length leads into the middle of the next element (a
      // damaged length) fails the parse, as does a file of no other element.
      {"unknown file id, data ending the file", CardWith().Add(0x4711, kG1Data, pad).Bytes(), 1},
      {"unknown file id, data before a known element",
       CardWith().Add(0x4711, kG1Data, pad).Add(0x0002, kG1Data, Bytes(25, 0)).Bytes(), 1},
      {"unknown file ids one after another",
       CardWith().Add(0x4711, kG1Data, pad).Add(0x4712, kG2Data, pad).Bytes(), 1},
      {"unknown file id, first-generation signature", CardWith().Add(0x4711, kG1Signature, pad).Bytes(), 1},
      {"unknown file id whose length leads into the next element",
       CardWith().AddHeader(0x4711, kG1Data, 10).AddRaw(Bytes(8, 0)).Add(0x0002, kG1Data, pad).Bytes(), 0},
      {"unknown file id whose length runs past the end",
       CardWith().Add(0x0002, kG1Data, pad).AddHeader(0x4711, kG1Data, 500).AddRaw(Bytes(10, 0)).Bytes(), 0},
      {"unknown file ids alone", CardFileBuilder().Add(0x4711, kG1Data, pad).Bytes(), 0},
      {"file id 00 00 even as a signature", CardWith().Add(0x0000, kG2Signature, pad).Bytes(), 0},
      {"element longer than the file",
       CardWith().Add(0x0002, kG1Data, pad).AddHeader(0x0002, kG1Data, 500).AddRaw(Bytes(10, 0)).Bytes(), 0},
      {"a header alone at the end is trailing bytes",
       CardWith().Add(0x0002, kG1Data, pad).AddHeader(0x0002, kG1Data, 500).Bytes(), 1},
      {"events of 864 bytes with 6 per type",
       CardWith(6).Add(0x0502, kG1Data, Bytes(864, 0)).PadTo(1000).Bytes(), 1},
      {"events of 864 bytes with 7 per type",
       CardWith(7).Add(0x0502, kG1Data, Bytes(864, 0)).PadTo(1000).Bytes(), 0},
      {"events before EF Application Identification",
       CardFileBuilder()
           .Add(0x0502, kG1Data, Bytes(144, 0))
           .Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 120, 2))
           .PadTo(1000)
           .Bytes(),
       0},
      {"faults of 48 bytes with 1 per type",
       CardWith().Add(0x0503, kG1Data, Bytes(48, 0)).PadTo(1000).Bytes(), 1},
      {"faults of 47 bytes", CardWith().Add(0x0503, kG1Data, Bytes(47, 0)).PadTo(1000).Bytes(), 0},
      {"second-generation copy of the events is passed over",
       CardWith(12).Add(0x0502, kG2Data, Bytes(10, 0)).PadTo(1000).Bytes(), 1},
      {"EF Application Identification of 9 bytes",
       CardFileBuilder().Add(0x0501, kG1Data, Bytes(9, 1)).PadTo(1000).Bytes(), 0},
      {"EF Driving Licence Info of 52 bytes",
       CardWith().Add(0x0521, kG1Data, Bytes(52, 0)).PadTo(1000).Bytes(), 0},
      {"EF Vehicles Used of 32 bytes", CardWith().Add(0x0505, kG1Data, Bytes(32, 0)).PadTo(1000).Bytes(), 0},
      {"EF Specific Conditions of 4 bytes", CardWith().Add(0x0522, kG1Data, Bytes(4, 0)).PadTo(1000).Bytes(),
       0},
      {"EF Driver Activity Data of 5 bytes", CardWith().Add(0x0504, kG1Data, Bytes(5, 0)).PadTo(1000).Bytes(),
       0},
      // The size checks count the element's own bytes, not those to the end of
      // the file: a short element is never read into the next one.
      {"EF Identification of 10 bytes before a large element",
       CardWith().Add(0x0520, kG1Data, Bytes(10, 0)).Add(0x0002, kG1Data, pad).Bytes(), 0},
      {"events of 100 bytes before a large element",
       CardWith().Add(0x0502, kG1Data, Bytes(100, 0)).Add(0x0002, kG1Data, pad).Bytes(), 0},
      {"load/unload count 2 needs 2 + 40 bytes",
       CardWith()
           .Add(0x0525, kG2Data, ApplicationIdentificationV2(0, 2, 0))
           .Add(0x0529, kG2Data, Bytes(41, 0))
           .PadTo(1000)
           .Bytes(),
       0},
      {"load/unload count 2 in 42 bytes",
       CardWith()
           .Add(0x0525, kG2Data, ApplicationIdentificationV2(0, 2, 0))
           .Add(0x0529, kG2Data, Bytes(42, 0))
           .PadTo(1000)
           .Bytes(),
       1},
      {"border crossings: 17-byte records after the pointer",
       CardWith()
           .Add(0x0525, kG2Data, ApplicationIdentificationV2(2, 0, 0))
           .Add(0x0528, kG2Data, Bytes(35, 0))
           .PadTo(1000)
           .Bytes(),
       0},
      {"an empty load/unload element with no records counted",
       CardWith()
           .Add(0x0525, kG2Data, ApplicationIdentificationV2(0, 0, 0))
           .Add(0x0529, kG2Data, Bytes{})
           .PadTo(1000)
           .Bytes(),
       1},
      {"load types: 5-byte records after the pointer",
       CardWith()
           .Add(0x0525, kG2Data, ApplicationIdentificationV2(0, 0, 3))
           .Add(0x0530, kG2Data, Bytes(17, 0))
           .PadTo(1000)
           .Bytes(),
       1},
  };
  for (const ParseCase& c : cases) {
    // A fresh model for each case, so no element or error text carries over from the one before.
    CESM_File model;
    EXPECT_EQ(model.Parse(c.file.data(), c.file.size()), c.result) << c.what;
    // Checks both directions: a rejected file must leave an error text, and an accepted one must
    // leave none.
    EXPECT_EQ(model.GetParseError().empty(), c.result == 1) << c.what << ": " << model.GetParseError();
  }
}

TEST(CardFile, WrapKindsAndGeneration) {
  struct Case {
    const char* what;
    Bytes file;
    bool wrapped;
    int wrapKind;
    int generation;
  };
  // The lead-in puts two bytes before the first element, which shifts every later offset by two.
  Bytes leadIn = CardFileBuilder()
                     .LeadIn()
                     .Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 120, 2))
                     .PadTo(1000)
                     .Bytes();
  Bytes both = leadIn;
  // Two bytes after the last whole element make a tail on top of the lead-in. The wrap kind is a
  // single value, so this case fixes which of the two is reported: 4 for the tail, not 3 for the
  // lead-in.
  both.insert(both.end(), {9, 9});
  const Case cases[] = {
      {"plain", CardWith().PadTo(1000).Bytes(), false, 0, 1},
      {"read through a vehicle unit", leadIn, true, 3, 1},
      {"lead-in and trailing bytes: trailing wins", both, true, 4, 1},
      {"a second-generation signature",
       CardWith().Add(0x0002, kG2Signature, Bytes(64, 0)).PadTo(1000).Bytes(), false, 0, 2},
      {"an unknown second-generation signature counts too",
       CardWith().Add(0x4711, kG2Signature, Bytes(64, 0)).PadTo(1000).Bytes(), false, 0, 1},
      {"second-generation identification",
       CardWith().Add(0x0520, kG2Data, Identification()).PadTo(1000).Bytes(), false, 0, 2},
      {"load/unload operations", CardWith().Add(0x0529, kG2Data, Bytes(2, 0)).PadTo(1000).Bytes(), false, 0,
       3},
  };
  for (const Case& c : cases) {
    CESM_File model;
    // ASSERT rather than EXPECT, because the fields below mean nothing after a failed parse. It
    // leaves the whole test, so the cases after a failing one do not run.
    ASSERT_EQ(model.Parse(c.file.data(), c.file.size()), 1) << c.what << ": " << model.GetParseError();
    EXPECT_EQ(model.m_bWrapped, c.wrapped) << c.what;
    EXPECT_EQ(model.m_nWrapKind, c.wrapKind) << c.what;
    EXPECT_EQ(model.m_nGeneration, c.generation) << c.what;
  }
  CESM_File model;
  ASSERT_EQ(model.Parse(leadIn.data(), leadIn.size()), 1);
  // Two lead-in bytes plus the five-byte element header give offset 7 for the first data byte.
  EXPECT_EQ(model.m_ApplicationIdentification.data, leadIn.data() + 7) << "elements are read from offset 2";
  EXPECT_EQ(model.m_nCardType, 1);
}

TEST(CardFile, ModelPointsIntoTheCallersBytes) {
  // Kept in a named variable because the model refers to these bytes; a temporary would be gone
  // before the pointers are compared.
  const Bytes file = SmallDriverCard();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();
  for (const CardElement* e :
       {&model.m_Identification, &model.m_ApplicationIdentification, &model.m_DriverActivityData,
        &model.m_DrivingLicenceInfo, &model.m_VehiclesUsed, &model.m_EventsData, &model.m_FaultsData,
        &model.m_SpecificConditions, &model.m_CardCertificate, &model.m_LoadUnloadOperations}) {
    // Tests that the element was found, so that the range checks below do not compare a pointer
    // that was never set.
    ASSERT_TRUE(*e);
    EXPECT_GE(e->data, file.data());
    // The end may equal the end of the file, since the last element can finish exactly there.
    EXPECT_LE(e->data + e->size, file.data() + file.size());
  }
  EXPECT_TRUE(model.m_bHasEventsFaults);
  EXPECT_EQ(model.m_nLoadUnloadRecords, 2u);
  EXPECT_EQ(model.m_nGeneration, 3);
}

TEST(CardFile, HolderExpiryAndLicence) {
  HolderFields holder;
  holder.firstNames = "Abcdefghijklmnopqrstuvwxyz1234";  // 30 characters
  holder.surnameCodePage = 2;
  holder.surname = "\xA3\xF3\x64\xBF";  // Łódż in ISO-8859-2
  const Bytes file = CardWith()
                         .Add(0x0520, kG1Data, Identification(holder))
                         .Add(0x0521, kG1Data, DrivingLicenceInfo("LIC-42", 0x0D))
                         .Add(0xC100, kG1Data,
                              [] {
                                Bytes cert(194, 0);
                                // A one-letter code padded with spaces to three characters; the
                                // authority expected below is "D" with the padding removed.
                                cert[187] = 'D';
                                cert[188] = ' ';
                                cert[189] = ' ';
                                return cert;
                              }())
                         .PadTo(1000)
                         .Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1) << model.GetParseError();

  std::string name, number;
  ASSERT_TRUE(model.GetHolderName(name, &number));
  // 25 characters of first names, a space, then the surname converted from its code page. The cut
  // belongs to the combined name, as GetHolderData still returns all 30.
  EXPECT_EQ(name, "Abcdefghijklmnopqrstuvwxy \u0141\u00F3d\u017C") << "first names cut to 25 characters";
  EXPECT_EQ(number, "DRIVER00000001");

  CardHolderData data;
  ASSERT_TRUE(model.GetHolderData(data));
  EXPECT_EQ(data.firstNames, holder.firstNames) << "the full first names stay available";
  EXPECT_EQ(data.surname, "\u0141\u00F3d\u017C");
  EXPECT_EQ(data.birthYear, 2000u);
  EXPECT_EQ(data.birthMonth, 1u);
  EXPECT_EQ(data.birthDay, 1u);
  EXPECT_EQ(data.expiry, holder.expiry);
  EXPECT_EQ(data.issuingNation, 0x12);

  std::string expiry;
  ASSERT_TRUE(model.GetExpiryDate(expiry));
  uint8_t be[4];
  WriteBigEndian32(be, holder.expiry);
  // The expected text is made with the shared formatter from the same four big-endian bytes, so
  // this compares the value and leaves the date format itself open.
  EXPECT_EQ(expiry, FormatBigEndianDateText(be));

  std::string licence, authority;
  uint8_t nation = 0;
  ASSERT_TRUE(model.GetDrivingLicence(licence, &nation, &authority));
  EXPECT_EQ(licence, "LIC-42");
  EXPECT_EQ(nation, 0x0D);
  EXPECT_EQ(authority, "D");
}

TEST(CardFile, GettersWithoutTheirElements) {
  const Bytes file = CardWith().PadTo(1000).Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  // Starts non-empty so that the check for an empty text further down can fail.
  std::string text = "old";
  CardHolderData data;
  uint8_t nation = 0;
  EXPECT_FALSE(model.GetHolderName(text, nullptr));
  EXPECT_FALSE(model.GetHolderData(data));
  EXPECT_FALSE(model.GetExpiryDate(text));
  EXPECT_FALSE(model.GetDrivingLicence(text, &nation, nullptr));
  EXPECT_FALSE(model.GetRegistrationAt(kDay1, 0, text));
  EXPECT_EQ(text, "") << "the registration text is emptied first";
  EXPECT_EQ(model.GetVehicleRecordCount(), 0u);
}

TEST(CardFile, RegistrationAtAndVehicleRecords) {
  const Bytes vehicles = VehiclesUsed({VehicleRecord(1000, 1100, kDay1 + 3630, kDay1 + 7230, "AAA-1"),
                                       VehicleRecord(1100, 1200, kDay1 + 7230, kDay1 + 9000, "BBB-2")});
  struct Case {
    const char* what;
    // Minute of the day, counted from the midnight passed as first argument: 119 is 01:59 and 150
    // is 02:30.
    uint32_t minute;
    bool found;
    const char* registration;
  };
  // Uses are floored to the minute: first use 01:00:30 counts from 01:00,
  // last use 02:00:30 ends at 02:00 (exclusive).
  const Case cases[] = {
      {"before the first use", 59, false, ""},
      {"first use floored to the minute", 60, true, "AAA-1"},
      {"last minute of the first vehicle", 119, true, "AAA-1"},
      {"last use is exclusive: the next vehicle", 120, true, "BBB-2"},
      {"after the last use", 150, false, ""},
  };
  // The first record ends and the second begins at 02:00:30. Both floor to minute 120, so with an
  // exclusive end that minute belongs to the second vehicle alone, with no gap or overlap.
  const Bytes file = CardWith().Add(0x0505, kG1Data, vehicles).PadTo(1000).Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(model.GetRegistrationAt(kDay1, c.minute, text), c.found) << c.what;
    EXPECT_EQ(text, c.registration) << c.what;
  }
  CardVehicleUsed v;
  ASSERT_EQ(model.GetVehicleRecordCount(), 2u);
  ASSERT_TRUE(model.GetVehicleRecord(1, v));
  EXPECT_EQ(v.registration, "BBB-2");
  EXPECT_EQ(v.odometerBegin, 1100u);
  EXPECT_EQ(v.odometerEnd, 1200u);
  // The record keeps its seconds; flooring applies to the lookup by minute and not to the stored
  // times.
  EXPECT_EQ(v.firstUse, kDay1 + 7230);
  EXPECT_EQ(v.nation, 0x12);
  // Indexes start at zero, so with two records index 2 is the first one out of range.
  EXPECT_FALSE(model.GetVehicleRecord(2, v));
}

TEST(CardFile, VehicleRecordsAreLimitedToTheElement) {
  // The card claims 200 vehicle records; the element holds one (33 bytes).
  CardFileBuilder b;
  // 200 records of 31 bytes after the 2-byte pointer would take 6202 bytes. Parse accepts the
  // shorter element, and the record count follows from its 33 bytes: (33 - 2) / 31 = 1.
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 120, 200))
      .Add(0x0505, kG1Data, VehiclesUsed({VehicleRecord(1, 2, kDay1, kDay1 + 86399, "ONLY-1")}));
  b.Add(0x0002, kG1Data, Bytes(1000, 0xEE));  // what a careless reader would run into
  const Bytes file = b.Bytes();
  CESM_File model;
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  EXPECT_EQ(model.GetVehicleRecordCount(), 1u);
  std::string text;
  // The one real record ends on the first day, so a match two days later could only come from
  // bytes outside the element.
  EXPECT_FALSE(model.GetRegistrationAt(kDay1 + 2 * 86400, 0, text));
}

TEST(CardFile, RegistrationNeedsADriverCard) {
  CardFileBuilder b;
  b.Add(0x0501, kG1Data, ApplicationIdentification(1, 1, 120, 2, 112, 2))  // a workshop card
      .Add(0x0505, kG1Data, VehiclesUsed({VehicleRecord(1, 2, kDay1, kDay1 + 86399, "W-1")}));
  const Bytes file = b.PadTo(1000).Bytes();
  CESM_File model;
  // A workshop card still parses; the refusal comes from the calls below.
  ASSERT_EQ(model.Parse(file.data(), file.size()), 1);
  std::string text;
  // Minute 10 lies within the recorded use, so the card type is what makes this lookup fail.
  EXPECT_FALSE(model.GetRegistrationAt(kDay1, 10, text));
  EXPECT_EQ(model.BuildDailyActivityList(), nullptr);
  EXPECT_EQ(model.BuildEventFaultList(), nullptr);
}

TEST(CardFile, TagMap) {
  // Counts rows, not distinct ids: 0x0524 has two. Adding or removing a row means changing this
  // number.
  EXPECT_EQ(CardTagMap().size(), 32u);
  // The result depends on row order, so sorting or regrouping the table could change the name
  // returned for a repeated id.
  EXPECT_STREQ(FindCardTag(0x0524), "EFGNSS_Places") << "the first of the two rows wins";
  EXPECT_STREQ(FindCardTag(0x050C), "EFcontrollerActivity");
  EXPECT_EQ(FindCardTag(0x0000), nullptr);
}

}  // namespace
