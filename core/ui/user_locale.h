#pragma once
// The user's locale for the windows' texts. The toolkit keeps the C locale
// until told otherwise, so without this call wx formats every date and time
// (print footers, the calendar's weekday letters and month names) in
// English whatever LANG says, while the lists follow the user's LC_TIME.
// Called once at start-up, before the first window.

// Takes the locale from the environment (LANG, LC_ALL, LC_TIME, ...) for
// dates, times and the toolkit's own texts. Numbers written with printf and
// read with strtod stay in the C locale, as files and settings need a
// point, not the user's comma. False when the environment names a locale
// this machine does not have (the C locale stays).
bool UseUserLocale();
