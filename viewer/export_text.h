#pragma once
// The text a report list exports for a spreadsheet: every row of the list
// (selected or not) in list order, each field in double quotes and followed
// by the separator, the last of a line too; a tab-separated file starts with
// a heading row of the column titles, a comma-separated one has none.
//
// Quotes inside a value are doubled, so a name or registration holding one
// keeps the columns of the file in place. A value that a spreadsheet would
// take for a formula (a name or registration "=1+2", "@SUM(A1)", "-2+3")
// gets a leading apostrophe and so stays text; numbers and times ("-3",
// "07:45") keep their form. A cell of hours and minutes
// ("07:45") gets seconds (":00") for the spreadsheet; a cell of any other
// form (" -- " of a load row) stays as it is. A duration cell exports
// without the list's sign place, as hh:mm:ss (" 06:11" as "06:11:00",
// "-00:30" as "-00:30:00"), so that a spreadsheet can sum it. An activity
// column exports the activity's name ("Load&Unload"). The text is UTF-8; a
// worksheet holding any character beyond ASCII starts with the byte-order
// mark that tells a spreadsheet so (a comma-separated file never does);
// lines end with a line feed.

#include <string>

#include "core/layout.h"
#include "viewer/table_model.h"

enum class ExportFormat {
  TabSeparated,    // filter 1: "Excel worksheet (*.xls)", with the heading row
  CommaSeparated,  // filter 2: "Comma separated value file (*.csv)"
};

// The format the save dialog's chosen filter (0-based) stands for: the
// first filter is the worksheet, any other the comma-separated file.
ExportFormat ExportFormatOfFilter(int filterIndex);
// The format a save dialog's answer stands for: a typed name whose extension
// is that of one of the formats (".xls", ".csv", in any case) chooses that
// format, whatever filter is chosen; any other name the chosen filter's.
ExportFormat ExportFormatOfChoice(const std::string& path, int filterIndex);

std::string BuildExportText(const ListRows& rows, ColumnTable columns, char separator, bool heading);
std::string BuildExportText(const ListRows& rows, ColumnTable columns, ExportFormat format);

// "D123-Events & Faults": the file's title, a hyphen and the list's title.
std::string ExportDefaultName(const std::string& fileTitle, const std::string& listTitle);

// True for a value of two characters or more that starts with = + - or @
// and is not a signed number or time.
bool StartsFormula(const std::string& value);

// True for "hh:mm" (one or more digits, a colon, two digits).
bool IsHoursMinutesText(const std::string& text);
