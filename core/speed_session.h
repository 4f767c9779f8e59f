#pragma once
// Driving sessions of a vehicle unit's detailed speed data: consecutive
// one-minute speed blocks grouped into sessions, each with its maximum and
// average speed, the drivers whose cards were inserted throughout, and its
// speed values as text for the speed graph ("v+v+...+v"). The sessions point
// into the file's bytes, as the file models do.

#include <cstdint>
#include <string>
#include <vector>

#include "core/event_fault.h"  // DayCount

// The detailed speed blocks of one session as they stand in the file: each a
// start time (4 bytes) and 60 one-byte speeds, `stride` bytes apart.
struct SpeedBlocks {
  const uint8_t* data = nullptr;
  uint32_t stride = 0;
  uint32_t count = 0;
};

struct SpeedSession {
  uint32_t m_bSelected = 0;
  uint32_t m_nDay = 0;           // start floored to midnight
  uint32_t m_nStart = 0;         // start of the first minute
  uint32_t m_nEnd = 0;           // start of the last minute + 60
  uint32_t m_nMaxSpeed = 0;      // km/h
  uint32_t m_nAverageSpeed = 0;  // sum of the values / number of values
  std::string m_strDrivers;      // "Surname, First names & ..."
  // The blocks whose values the session holds, in the file's bytes, which
  // must outlive the list.
  SpeedBlocks m_Blocks;

  // Every value of the session in order, joined by '+' ("v+v+...+v"), as
  // the speed graph reads it. Built on each call: a day of driving is a
  // quarter of a megabyte of text, which only the speed graph needs.
  std::string SpeedsText() const;
};

class CSpeedSessionList {
 public:
  CSpeedSessionList() = default;

  // Room for n sessions and n day entries; the list takes no more.
  bool Allocate(uint32_t n);
  // Appends a session and counts its day (first-seen order); false (nothing
  // added) once the list is full.
  bool AddSession(uint32_t start, uint32_t end, std::string drivers, uint32_t average, uint32_t maximum,
                  SpeedBlocks speeds);

  // Day of day-table entry i; 0 when out of range.
  uint32_t GetDay(int64_t i) const;
  // Marks every session of day-table entry i's day; false when out of range.
  bool SelectDay(int64_t i);
  void ClearSelection();
  void Free();

  const std::vector<SpeedSession>& Sessions() const { return m_ppSessions; }
  const std::vector<DayCount>& Days() const { return m_pDays; }
  uint32_t GetSessionCount() const { return static_cast<uint32_t>(m_ppSessions.size()); }
  uint32_t GetDayCount() const { return static_cast<uint32_t>(m_pDays.size()); }

 private:
  uint32_t m_nCapacity = 0;
  std::vector<SpeedSession> m_ppSessions;
  std::vector<DayCount> m_pDays;
};
