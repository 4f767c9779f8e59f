#pragma once
// Numbers of the texts (resources/texts_en.txt) that several parts of the
// program show under one name.

inline constexpr int kTextTotal = 93;       // "Total"
inline constexpr int kTextPrintedBy = 132;  // "Printed by"
inline constexpr int kTextDriver = 174;     // "Driver"
inline constexpr int kTextCoDriver = 175;   // "Co-driver"
inline constexpr int kTextDailyKm = 350;    // "Daily km: "
inline constexpr int kTextPageOf = 351;     // "Page %u of %u"
