/*
 * Turns the JSON golden files of a card sample into one CardGolden that tests can compare with.
 * LoadCardGolden fetches one file per elementary file through LoadJson, copies the fields it needs
 * and converts names to codes and times to dates on the way. Entries that are unused or marked
 * invalid are left out, the rest keep their stored order. Failures end in SetError, whether a file
 * is lacking or its JSON has another shape.
 */
#include "tests/support/card_golden.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace testsupport {

namespace {

using nlohmann::json;

// Returns false in every case, so a caller can set the reason and fail in one return statement. A
// null error pointer just drops the text.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool LoadJson(const std::vector<SampleRecord>& records, const std::string& name, json& out,
              std::string* error) {
  const SampleRecord* r = FindSampleRecord(records, name, 1);
  if (!r || r->goldenPath.empty()) return SetError(error, "no golden file for " + name);
  std::ifstream in(r->goldenPath);
  // Parsing without exceptions gives a discarded value on bad input. A file that could not be
  // opened reads as empty and ends up there too.
  out = json::parse(in, nullptr, false);
  if (out.is_discarded()) return SetError(error, "unreadable JSON in " + r->goldenPath);
  return true;
}

std::string ActivityName(const std::string& golden) {
  if (golden == "BREAK_REST") return "BREAK";
  return golden;  // AVAILABILITY, WORK, DRIVING
}

// Keeps the first ten characters: "2024-12-31T23:59:59Z" becomes "2024-12-31".
std::string DateOf(const std::string& isoTime) { return isoTime.substr(0, 10); }

// Events and faults have the same structure under different key names, so the caller passes the
// keys. A missing key throws a JSON exception, which LoadCardGolden catches.
void LoadEventsFaults(const json& list, const char* typeKey, const char* beginKey, const char* endKey,
                      const char* registrationKey, std::vector<GoldenEventFault>& out) {
  for (const json& e : list) {
    // An entry without a "valid" field counts as invalid and is skipped.
    if (!e.value("valid", false)) continue;
    GoldenEventFault item;
    item.type = EventFaultTypeOfName(e.at(typeKey).get<std::string>());
    item.begin = e.at(beginKey).get<std::string>();
    item.end = e.at(endKey).get<std::string>();
    item.registration = e.at(registrationKey).at("number").at("value").get<std::string>();
    out.push_back(item);
  }
}

}  // namespace

// The match is exact and case-sensitive. An unlisted nation gives -1 rather than an error, so
// loading goes on and the -1 lands in the result.
int NationCodeOfName(const std::string& name) {
  static const std::pair<const char*, int> kNations[] = {
      {"AUSTRIA", 0x01}, {"BELGIUM", 0x06}, {"GERMANY", 0x0D}, {"DENMARK", 0x0E},
      {"SPAIN", 0x0F},   {"ESTONIA", 0x10}, {"FRANCE", 0x11},  {"FINLAND", 0x12},
  };
  for (const auto& [n, code] : kNations)
    if (name == n) return code;
  return -1;
}

int EventFaultTypeOfName(const std::string& name) {
  static const std::pair<const char*, int> kTypes[] = {
      {"GENERAL_INSERTION_OF_A_NON_VALID_CARD", 0x01},
      {"GENERAL_CARD_CONFLICT", 0x02},
      {"GENERAL_TIME_OVERLAP", 0x03},
      {"GENERAL_DRIVING_WITHOUT_AN_APPROPRIATE_CARD", 0x04},
      {"GENERAL_CARD_INSERTION_WHILE_DRIVING", 0x05},
      {"GENERAL_LAST_CARD_SESSION_NOT_CORRECTLY_CLOSED", 0x06},
      {"GENERAL_OVER_SPEEDING", 0x07},
      {"GENERAL_POWER_SUPPLY_INTERRUPTION", 0x08},
      {"GENERAL_MOTION_DATA_ERROR", 0x09},
      {"GENERAL_VEHICLE_MOTION_CONFLICT", 0x0A},
      {"GENERAL_TIME_CONFLICT_GNSS_VS_VU", 0x0B},
      {"GENERAL_COMM_ERROR_REMOTE_COMM_FACILITY", 0x0C},
      {"VU_SEC_INCONSISTENCY_MOTION_VS_ACTIVITY", 0x1C},
  };
  for (const auto& [n, code] : kTypes)
    if (name == n) return code;
  return -1;
}

bool LoadCardGolden(const std::vector<SampleRecord>& records, CardGolden& out, std::string* error) {
  // Clears what an earlier load left behind. A failure further down can leave out partly filled,
  // so its contents count only when the function returns true.
  out = CardGolden();
  try {
    json id;
    if (!LoadJson(records, "EF_IDENTIFICATION", id, error)) return false;
    out.cardNumber = id.at("driverIdentification").at("driverIdentificationNumber").at("value");
    out.surname = id.at("cardHolderSurname").at("value");
    out.firstNames = id.at("cardHolderFirstNames").at("value");
    out.expiry = DateOf(id.at("cardExpiryDate"));
    out.issuingNation = NationCodeOfName(id.at("cardIssuingMemberState"));
    const json& birth = id.at("cardHolderBirthDate");
    char date[48];
    // The birth date comes as three numbers, not as a time string: 2000, 1 and 1 become
    // "2000-01-01", matching the form DateOf gives for the other dates.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", birth.at("year").get<int>(),
                  birth.at("month").get<int>(), birth.at("day").get<int>());
    out.birthDate = date;

    json licence;
    // The licence is optional: without this record both licence fields stay empty. Once the record
    // is there, a missing or unreadable golden file is a failure like any other.
    if (FindSampleRecord(records, "EF_DRIVING_LICENCE_INFO", 1)) {
      if (!LoadJson(records, "EF_DRIVING_LICENCE_INFO", licence, error)) return false;
      out.licenceNumber = licence.at("drivingLicenceNumber").at("value").get<std::string>();
      out.licenceNation = NationCodeOfName(licence.at("drivingLicenceIssuingNation"));
    }

    json vehicles;
    if (!LoadJson(records, "EF_VEHICLES_USED", vehicles, error)) return false;
    for (const json& v : vehicles.at("records")) {
      GoldenVehicle gv;
      gv.firstUse = v.at("vehicleFirstUse");
      // The first use is read before the other fields because time zero marks the slot as empty;
      // such slots never reach the list.
      if (gv.firstUse == "1970-01-01T00:00:00Z") continue;  // an unused slot
      gv.lastUse = v.at("vehicleLastUse");
      gv.odometerBegin = v.at("vehicleOdometerBeginKm");
      gv.odometerEnd = v.at("vehicleOdometerEndKm");
      gv.nation = NationCodeOfName(v.at("vehicleRegistration").at("nation"));
      gv.registration = v.at("vehicleRegistration").at("number").at("value");
      out.vehicles.push_back(gv);
    }

    json activity;
    if (!LoadJson(records, "EF_DRIVER_ACTIVITY_DATA", activity, error)) return false;
    for (const json& r : activity.at("dailyRecords")) {
      // Dropped records leave no gap, so an index into days is not an index into dailyRecords.
      if (!r.value("valid", false)) continue;
      GoldenDay day;
      day.date = DateOf(r.at("activityRecordDate"));
      day.distance = r.at("activityDayDistance");
      day.presenceCounter = r.at("activityDailyPresenceCounter").at("value");
      for (const json& c : r.at("activityChangeInfo")) {
        GoldenChange change;
        change.minute = c.at("timeOfChangeMinutes");
        change.activity = ActivityName(c.at("activity"));
        // Any slot name other than CO_DRIVER_SLOT counts as slot 0.
        change.slot = c.at("slot") == "CO_DRIVER_SLOT" ? 1 : 0;
        change.crew = c.at("crew");
        change.cardInserted = c.at("inserted");
        day.changes.push_back(change);
      }
      out.days.push_back(day);
    }

    json events, faults;
    // Both files must load, but an empty list in either is fine and gives an empty vector.
    if (!LoadJson(records, "EF_EVENTS_DATA", events, error)) return false;
    if (!LoadJson(records, "EF_FAULTS_DATA", faults, error)) return false;
    LoadEventsFaults(events.at("events"), "eventType", "eventBeginTime", "eventEndTime",
                     "eventVehicleRegistration", out.events);
    LoadEventsFaults(faults.at("faults"), "faultType", "faultBeginTime", "faultEndTime",
                     "faultVehicleRegistration", out.faults);
  } catch (const nlohmann::json::exception& e) {
    // Absent keys and values of the wrong type arrive here from any of the steps above, so those
    // steps need no checks of their own.
    return SetError(error, std::string("golden file not as expected: ") + e.what());
  }
  return true;
}

}  // namespace testsupport
