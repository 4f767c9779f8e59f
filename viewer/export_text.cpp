#include "viewer/export_text.h"

#include <cctype>

#include "core/layout_rules.h"

namespace {

void AppendField(std::string& out, const std::string& value, char separator) {
  out += '"';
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
      AppendField(out, value, separator);
    }
    out += '\n';
  }
  return out;
}

std::string BuildExportText(const ListRows& rows, ColumnTable columns, ExportFormat format) {
  return format == ExportFormat::TabSeparated ? BuildExportText(rows, columns, '\t', true)
                                              : BuildExportText(rows, columns, ',', false);
}

std::string ExportDefaultName(const std::string& fileTitle, const std::string& listTitle) {
  return fileTitle + "-" + StripMenuEscapes(listTitle);
}
