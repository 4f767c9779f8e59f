#include "viewer/export_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/layout_rules.h"

namespace {

// A signed number or time as the lists show them ("-3", "+12.5", "-01:30"):
// a spreadsheet reads it as the value it is, never as a formula.
bool IsSignedNumber(const std::string& value) {
  std::size_t i = value.size() > 1 && (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != ',' && c != ':') return false;
  }
  return true;
}

// hh:mm:ss, the hours of one or more digits.
bool IsHoursMinutesSecondsText(const std::string& text) {
  return text.size() > 3 && text[text.size() - 3] == ':' &&
         IsHoursMinutesText(text.substr(0, text.size() - 3)) &&
         IsHoursMinutesText(text.substr(text.size() - 5));
}

// A duration as the list shows it after its sign place (" 06:11", "-00:30",
// " 01:02:03"), written as the Start and End cells are: hh:mm:ss, with a
// minus kept and the blank dropped, so that a spreadsheet reads a time it
// can sum. Any other value ("-" of no duration) stays as it is.
std::string DurationCell(const std::string& value) {
  if (value.size() < 2 || (value[0] != ' ' && value[0] != '-')) return value;
  std::string time = value.substr(1);
  if (IsHoursMinutesText(time))
    time += ":00";
  else if (!IsHoursMinutesSecondsText(time))
    return value;
  return value[0] == '-' ? "-" + time : time;
}

bool HasNonAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void AppendField(std::string& out, const std::string& value, char separator) {
  out += '"';
  if (StartsFormula(value)) out += '\'';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  out += separator;
}

}  // namespace

ExportFormat ExportFormatOfFilter(int filterIndex) {
  return filterIndex == 0 ? ExportFormat::TabSeparated : ExportFormat::CommaSeparated;
}

ExportFormat ExportFormatOfChoice(const std::string& path, int filterIndex) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "xls") return ExportFormat::TabSeparated;
    if (extension == "csv") return ExportFormat::CommaSeparated;
  }
  return ExportFormatOfFilter(filterIndex);
}

bool StartsFormula(const std::string& value) {
  if (value.size() < 2 || std::string_view("=+-@").find(value[0]) == std::string_view::npos) return false;
  return !IsSignedNumber(value);
}

bool IsHoursMinutesText(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string::npos || text.size() != colon + 3) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string BuildExportText(const ListRows& rows, ColumnTable columns, char separator, bool heading) {
  std::string out;
  if (heading) {
    for (const ColumnSpec& column : columns) AppendField(out, ColumnHeaderText(column), separator);
    out += '\n';
  }
  for (std::size_t row = 0; row < rows.GetItemCount(); ++row) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const ColumnSpec& column = columns[c];
      if (column.kind == ColumnKind::ActivityIcon) {
        AppendField(out, GetActivityCellText(rows.GetItemImage(row)), separator);
        continue;
      }
      std::string value = rows.GetItemText(row, c);
      if ((column.flags & kColumnHoursMinutes) && IsHoursMinutesText(value)) value += ":00";
      if (column.flags & kColumnDuration) value = DurationCell(value);
      AppendField(out, value, separator);
    }
    out += '\n';
  }
  return out;
}

std::string BuildExportText(const ListRows& rows, ColumnTable columns, ExportFormat format) {
  if (format == ExportFormat::CommaSeparated) return BuildExportText(rows, columns, ',', false);
  std::string text = BuildExportText(rows, columns, '\t', true);
  // A spreadsheet reads a worksheet's text in the system's own code page
  // unless a byte-order mark says UTF-8: a name with an umlaut would be
  // misread. Text of ASCII alone reads the same either way and stays as it
  // is.
  if (HasNonAscii(text)) text.insert(0, "\xEF\xBB\xBF");
  return text;
}

std::string ExportDefaultName(const std::string& fileTitle, const std::string& listTitle) {
  return fileTitle + "-" + StripMenuEscapes(listTitle);
}
