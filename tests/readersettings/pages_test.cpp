/*
 * Drives the two page models against a recording store backed by a real file in a temporary
 * folder, so the tests see both the page's answers and the stored result. Starting values go in
 * through m_file, past the recorder, which leaves m_ops holding just what the page itself did.
 * Start() must come before a page reports changes or applies anything, and several tests check the
 * page on both sides of that call.
 */
#include "readersettings/pages.h"

#include <gtest/gtest.h>

#include "readersettings/fakes.h"

using namespace zorvane;
using namespace zorvane::testing;

namespace {

constexpr std::optional<std::uint32_t> kMissing = std::nullopt;

TEST(ZorvanePlugAndPlayPage, StartStateAndChange) {
  struct Case {
    bool is64;
    std::optional<std::uint32_t> native, wow;
    bool checked;
    // The comparison is with the native number, 1 for checked and 0 for unchecked, not with the
    // box's first state. With native 1 and view 0 the box starts unchecked, yet IsChanged(false)
    // is true because 0 differs from 1.
    bool changedIfChecked, changedIfUnchecked;
    const char* why;
  } cases[] = {
      {false, kMissing, kMissing, true, true, true, "missing counts as on, and differs from both"},
      {false, 0, kMissing, false, true, false, "off"},
      {false, 1, 0, true, false, true, "32-bit: the 32-bit view is not read"},
      {true, 1, 0, false, false, true, "64-bit: native on, view off: unchecked yet 'changed'"},
      {true, 1, kMissing, true, false, true, "64-bit: missing view counts as on"},
      {true, 7, 7, true, true, true, "any non-zero is on; 7 is neither box state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Made anew for each row and removed at its end, so no row reads a value left by the one
    // before.
    TempDir dir("scpnp");
    RecordingStore store((dir.Path() / "machine.ini").string());
    if (c.native) store.m_file.WriteMachineDword(kScPnPKey, kScPnPValue, *c.native);
    if (c.wow) store.m_file.WriteMachineDword(kScPnPKeyWow64, kScPnPValue, *c.wow);
    FakeSystem system(c.is64);
    ScPnPModel page(store, system);
    EXPECT_FALSE(page.IsChanged(true)) << "not started yet";
    page.Start();
    EXPECT_EQ(page.InitiallyChecked(), c.checked);
    EXPECT_EQ(page.IsChanged(true), c.changedIfChecked);
    EXPECT_EQ(page.IsChanged(false), c.changedIfUnchecked);
    EXPECT_TRUE(store.m_ops.empty()) << "starting and comparing write nothing";
  }
}

TEST(ZorvanePlugAndPlayPage, ApplyWritesNativeThenThe32BitView) {
  TempDir dir("scpnp-apply");
  RecordingStore store((dir.Path() / "machine.ini").string());
  FakeSystem system(true);
  ScPnPModel page(store, system);
  // True here means that nothing failed, not that something was stored.
  EXPECT_TRUE(page.Apply(false));
  EXPECT_TRUE(store.m_ops.empty()) << "a page never shown writes nothing";

  page.Start();
  EXPECT_TRUE(page.Apply(false));
  // Comparing whole vectors checks the order as well as the contents.
  EXPECT_EQ(store.m_ops, (std::vector<std::string>{"write " + kNative + "=0", "write " + kWow64 + "=0"}));
  EXPECT_FALSE(page.IsChanged(false)) << "compares with the value as it is now";

  // When the native write fails the 32-bit view is left alone.
  store.m_ops.clear();
  // The recorder notes a write before refusing it, so the failed native write still appears below;
  // a second entry would mean the 32-bit view was tried too.
  store.m_failWrites = true;
  EXPECT_FALSE(page.Apply(true));
  EXPECT_EQ(store.m_ops, std::vector<std::string>{"write " + kNative + "=1"});
}

TEST(ZorvaneContactlessPage, EditNumbers) {
  struct Case {
    const char* text;
    // Empty means the number does not fit in 32 bits. Text without leading digits gives 0 instead,
    // and "12ab" stops at the letter and gives 12.
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"250", 250},
      {"12ab", 12},
      {"ab", 0},
      {"-5", 0},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"9999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OKclModel::EditNumber(c.text), c.number) << c.text;
  EXPECT_EQ(OKclModel::EditText(4294967295u), "4294967295") << "shown unsigned";
}

TEST(ZorvaneContactlessPage, ChangeAndApply) {
  struct Case {
    std::optional<std::uint32_t> stored;
    bool checked;
    const char* edit;
    // Independent of ops: Apply acts even when this is false. With 500 stored, a ticked box and an
    // empty edit count as no change, yet Apply writes 0.
    bool changed;
    bool valid;
    std::vector<std::string> ops;
    std::optional<std::uint32_t> after;
    const char* why;
  } cases[] = {
      {kMissing, false, "", false, true, {"delete " + kPause}, kMissing, "missing and unchecked: no change"},
      {kMissing, true, "0", true, true, {"write " + kPause + "=0"}, 0, "checking puts 0 and writes it"},
      {500, false, "", true, true, {"delete " + kPause}, kMissing, "unchecking deletes"},
      {500, true, "500", false, true, {"write " + kPause + "=500"}, 500, "same number: no change"},
      {500, true, "", false, true, {"write " + kPause + "=0"}, 0, "an empty edit is no change"},
      {500, true, "750", true, true, {"write " + kPause + "=750"}, 750, "new number"},
      {500, true, "9999999999", true, false, {}, 500, "too large: refused, nothing written"},
      {4294967295u,
       true,
       "4294967295",
       false,
       true,
       {"write " + kPause + "=4294967295"},
       4294967295u,
       "the largest value is a value, not 'missing'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir("okcl");
    RecordingStore store((dir.Path() / "machine.ini").string());
    if (c.stored) store.m_file.WriteMachineDword(kRfidKey, kStopTrackingTimeValue, *c.stored);
    OKclModel page(store);
    EXPECT_FALSE(page.IsChanged(c.checked, c.edit)) << "not started yet";
    EXPECT_TRUE(page.Apply(c.checked, c.edit)) << "a page never shown applies nothing";
    EXPECT_TRUE(store.m_ops.empty());
    page.Start();
    EXPECT_EQ(page.StoredValue(), c.stored);
    EXPECT_EQ(page.IsChanged(c.checked, c.edit), c.changed);
    EXPECT_EQ(OKclModel::IsValid(c.checked, c.edit), c.valid);
    // The store accepts writes here, so the result depends on the text alone.
    EXPECT_EQ(page.Apply(c.checked, c.edit), c.valid);
    EXPECT_EQ(store.m_ops, c.ops);
    EXPECT_EQ(store.ReadMachineDword(kRfidKey, kStopTrackingTimeValue), c.after);
  }
}

TEST(ZorvaneContactlessPage, StoreFailureIsReported) {
  TempDir dir("okcl-fail");
  RecordingStore store((dir.Path() / "machine.ini").string());
  store.m_failWrites = true;
  OKclModel page(store);
  page.Start();
  // "100" is a valid number, so the false can come only from the store. The next call takes the
  // delete path, which must report failure too.
  EXPECT_FALSE(page.Apply(true, "100"));
  EXPECT_FALSE(page.Apply(false, ""));
}

}  // namespace
