// tachodump: loads a card or vehicle-unit download file through the program's
// file models and prints what they read as one JSON object on stdout.
//
//   tachodump model FILE
//
// Exit 0 on success; 1 with a one-line reason on stderr when the file is
// refused; 2 for a wrong command line.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/daily_activity.h"
#include "core/decode_files.h"
#include "core/esm_file.h"
#include "core/event_fault.h"
#include "core/speed_session.h"
#include "core/vu_file.h"
#include "tests/support/iso_time.h"

namespace {

using nlohmann::json;
using testsupport::IsoDate;
using testsupport::IsoTime;

// Also the code for a file that cannot be read and for a tree walk that did not complete.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// A nonzero condition decides the name and the activity is then ignored: condition 3 on a driving
// item prints FERRY_TRAIN_CROSSING. Values without a case of their own fall to the general names
// SPECIFIC_CONDITION and LOAD_OPERATION, so the result is never empty.
std::string ItemName(const ActivityItem& item) {
  if (item.m_nCondition != 0) {
    switch (item.m_nCondition) {
      case 1:
        return "OUT_OF_SCOPE_BEGIN";
      case 2:
        return "OUT_OF_SCOPE_END";
      case 3:
        return "FERRY_TRAIN_CROSSING";
      case 4:
        return "FERRY_TRAIN_CROSSING_END";
      default:
        return "SPECIFIC_CONDITION";
    }
  }
  switch (item.m_nActivity) {
    case kActivityBreak:
      return "BREAK";
    case kActivityAvailability:
      return "AVAILABILITY";
    case kActivityWork:
      return "WORK";
    case kActivityDriving:
      return "DRIVING";
    case kActivityLoad:
      return "LOAD";
    case kActivityUnload:
      return "UNLOAD";
    case kActivityLoadUnload:
      return "LOAD_UNLOAD";
    default:
      return "LOAD_OPERATION";
  }
}

json DaysJson(const CDailyActivityList& list) {
  json days = json::array();
  for (const DailyActivityDay& day : list.Days()) {
    json activities = json::array();
    for (const ActivityItem& item : day.m_pItems) {
      // A braced list of string-led pairs becomes a JSON object. The crew and card status numbers
      // are turned into booleans here, and a card status of 0 means inserted.
      activities.push_back({{"start", item.m_nMinute},
                            {"activity", ItemName(item)},
                            {"slot", item.m_nSlot},
                            {"crew", item.m_nCrew != 0},
                            {"cardInserted", item.m_nCardStatus == 0}});
    }
    json entry = {{"date", IsoDate(day.m_nDay)}};
    // A negative distance leaves the key out, which keeps it apart from a real distance of 0.
    if (day.m_nDistance >= 0) entry["distance"] = day.m_nDistance;
    entry["activities"] = std::move(activities);
    days.push_back(std::move(entry));
  }
  return days;
}

// Splits one list into two arrays and keeps the order within each; an item of another kind than
// kFaultKind lands in events. Both keys are written even when their array is empty, and other keys
// of out stay as they are.
void EventsJson(const CEventFaultList& list, json& out) {
  json events = json::array(), faults = json::array();
  for (const EventFaultItem& item : list.Items(EventList::EventsFaults)) {
    json entry = {{"type", item.m_nType}, {"begin", IsoTime(item.m_nBegin)}, {"end", IsoTime(item.m_nEnd)}};
    (item.m_nKind == kFaultKind ? faults : events).push_back(std::move(entry));
  }
  out["events"] = std::move(events);
  out["faults"] = std::move(faults);
}

// Leaves out untouched when the parse fails, so the caller can hand the same object to VuJson
// next. After a good parse nothing else makes it fail: a part the model cannot give is left out of
// the output.
bool CardJson(const std::vector<uint8_t>& bytes, json& out, std::string& reason) {
  CESM_File model;
  if (!model.Parse(bytes.data(), bytes.size())) {
    reason = "not a card download file: " + model.GetParseError();
    return false;
  }
  out = {{"kind", "card"}, {"generation", model.m_nGeneration}};

  json card = json::object();
  CardHolderData holder;
  if (model.GetHolderData(holder)) {
    card["number"] = holder.cardNumber;
    card["surname"] = holder.surname;
    card["firstNames"] = holder.firstNames;
    // A birth year of 0 counts as no date, so the key is left out instead of printing 0000-00-00.
    if (holder.birthYear != 0) {
      char date[40];
      std::snprintf(date, sizeof date, "%04u-%02u-%02u", holder.birthYear, holder.birthMonth,
                    holder.birthDay);
      card["birthDate"] = date;
    }
    card["expiry"] = IsoDate(holder.expiry);
    card["issuingNation"] = holder.issuingNation;
  }
  std::string licence;
  if (model.GetDrivingLicence(licence, nullptr, nullptr)) card["licence"] = licence;
  out["card"] = std::move(card);

  uint64_t first = 0, last = 0;
  if (model.GetActivityPeriod(nullptr, &first, &last) == 1)
    out["activityPeriod"] = {{"begin", IsoDate(static_cast<uint32_t>(first))},
                             {"end", IsoDate(static_cast<uint32_t>(last))}};

  json vehicles = json::array();
  CardVehicleUsed v;
  // The loop ends at the first index the model refuses. An unused slot is skipped rather than
  // taken as the end, because used slots may follow it.
  for (uint32_t i = 0; model.GetVehicleRecord(i, v); ++i) {
    if (v.firstUse == 0) continue;  // an unused slot
    vehicles.push_back({{"registration", v.registration},
                        {"nation", v.nation},
                        {"firstUse", IsoTime(v.firstUse)},
                        {"lastUse", IsoTime(v.lastUse)},
                        {"odometerBegin", v.odometerBegin},
                        {"odometerEnd", v.odometerEnd}});
  }
  // The key depends on the model's member, not on the array, so an empty array differs from a
  // missing key.
  if (model.m_VehiclesUsed) out["vehicles"] = std::move(vehicles);

  if (const auto days = model.BuildDailyActivityList()) out["days"] = DaysJson(*days);
  if (const auto events = model.BuildEventFaultList()) EventsJson(*events, out);
  return true;
}

// Follows the same pattern as CardJson: a failed parse sets only the reason, and optional parts
// are left out when the model does not give them.
bool VuJson(const std::vector<uint8_t>& bytes, json& out, std::string& reason) {
  CVU_File model;
  if (!model.Parse(bytes.data(), bytes.size())) {
    reason = "not a vehicle-unit download file (or a block could not be read)";
    return false;
  }
  out = {{"kind", "vu"}, {"generation", model.m_nGeneration}};

  json vu = json::object();
  std::string text;
  int nation = 0;
  if (model.GetVehicleIdentity(text, &nation, nullptr)) {
    vu["vin"] = text;
    // The nation is printed only when the overview carried one; otherwise the 0 set above could
    // pass for a value that was read.
    if (model.m_bOverviewHasNation) vu["registrationNation"] = nation;
  }
  // Asked for separately, so a registration is printed even when the identity call fails. The
  // string is reused because the VIN has already been copied into vu.
  if (model.GetRegistrationNumber(text)) vu["registration"] = text;
  int64_t first = 0, last = 0;
  if (model.m_pOverview) {
    model.GetDownloadablePeriod(nullptr, &first, &last);
    vu["periodBegin"] = IsoTime(static_cast<uint32_t>(first));
    vu["periodEnd"] = IsoTime(static_cast<uint32_t>(last));
  }
  out["vu"] = std::move(vu);

  out["days"] = DaysJson(*model.GetDailyActivityList());
  if (const auto events = model.BuildEventFaultList()) {
    EventsJson(*events, out);
    json overspeeding = json::array();
    // Overspeeding is a second view of the same event list, so its key appears together with
    // events and faults. Card output has no such key.
    for (const EventFaultItem& item : events->Items(EventList::Overspeed))
      overspeeding.push_back(
          {{"begin", IsoTime(item.m_nBegin)}, {"end", IsoTime(item.m_nEnd)}, {"maxSpeed", item.m_nMaxSpeed}});
    out["overspeeding"] = std::move(overspeeding);
  }
  if (const auto sessions = model.BuildSpeedSessionList()) {
    json list = json::array();
    for (const SpeedSession& s : sessions->Sessions())
      list.push_back(
          {{"begin", IsoTime(s.m_nStart)}, {"end", IsoTime(s.m_nEnd)}, {"maxSpeed", s.m_nMaxSpeed}});
    out["speedSessions"] = std::move(list);
  }
  return true;
}

// Vehicle-unit files start with the answer code 76 and a transfer parameter
// other than 06 (06 is the lead-in of a card read through a vehicle unit).
bool LooksLikeVuFile(const std::vector<uint8_t>& bytes) {
  // The size test must come first: an empty or one-byte file gives false here instead of being
  // read past its end.
  return bytes.size() >= 2 && bytes[0] == 0x76 && bytes[1] != 0x06;
}

// Prints only after a model has accepted the file, so stdout holds either one whole JSON object or
// nothing.
int Model(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: tachodump model FILE\n";
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(args[0], bytes)) {
    std::cerr << "cannot read " << args[0] << "\n";
    return kExitRefused;
  }
  json out;
  std::string reason;
  // A file that does not start like a vehicle-unit file may still be one
  // behind a foreign lead: the card model is asked first.
  const bool ok = LooksLikeVuFile(bytes) ? VuJson(bytes, out, reason)
                                         : CardJson(bytes, out, reason) || VuJson(bytes, out, reason);
  // When both models refuse the file, VuJson has replaced the card model's reason, so the
  // vehicle-unit message is the one printed.
  if (!ok) {
    std::cerr << reason << "\n";
    return kExitRefused;
  }
  // Object keys come out sorted by name, whatever order they were set in above. The models'
  // strings must be valid UTF-8, since dump throws on other bytes.
  std::cout << out.dump(1) << "\n";
  return 0;
}

// The decoded tree, one item a line indented by depth; messages of the card
// checks go to stderr. Exit 0 only when the walk reached its completion line.
int Tree(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: tachodump tree FILE\n";
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(args[0], bytes)) {
    std::cerr << "cannot read " << args[0] << "\n";
    return kExitRefused;
  }
  DecodeTextSink sink;
  DecodeWalkOptions options;
  // The options hold only a pointer, so the sink must live until the walk has returned.
  options.sink = &sink;
  // Messages go to stderr to keep stdout to the tree alone.
  options.message = [](const std::string& caption, const std::string& text) {
    std::cerr << caption << ": " << text << "\n";
  };
  const DecodeWalkResult result = DecodeStructureFile(bytes.data(), bytes.size(), options);
  // Printed before the result is looked at, so a walk that stops early still shows the items it
  // reached, with exit code 1.
  std::cout << sink.Text();
  return result == DecodeWalkResult::Completed ? 0 : kExitRefused;
}

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

// A new command needs its entry here and its name in the usage line of main, which is written by
// hand.
const Command kCommands[] = {
    {"model", Model},
    {"tree", Tree},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    // The arguments after the command name. With argc 2 both pointers are equal and the list is
    // empty, so the command itself prints its usage and returns 2.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& command : kCommands)
      if (std::strcmp(argv[1], command.name) == 0) return command.run(args);
  }
  // Reached without a command and with an unknown one, since a match returns from inside the loop.
  std::cerr << "usage: tachodump model FILE | tree FILE\n";
  return kExitUsage;
}
