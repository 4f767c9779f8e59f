/*
 * Builds the content of the start page in two steps: MakeStartPageContent turns a stored file's
 * record and its send state into labelled rows and task links, and StartPageJson writes that
 * structure as one JSON text. Without a record the content is a hint that depends only on whether
 * the store is empty. Labels come from g_TextTable by number, so the text table has to be filled
 * before these functions are called.
 */
#include "shell/nav_start_page.h"

#include "core/bytes.h"
#include "core/page_content.h"
#include "core/text_table.h"
#include "store/stored_file_record.h"

namespace {

// Only action 0 falls back on the record's own m_bSent flag; actions 1 to 3 name the way of
// sending and add its time. An action outside 0 to 3 reads like an unsent file, even when m_bSent
// is set.
std::string SendStateText(const StoredFileData& record, const StartPageSendState& send) {
  const CTextTable& t = g_TextTable;
  const auto with = [&](int text) {
    return t.GetText(text) + ": " + FormatDateTimeText(static_cast<uint32_t>(send.actionTime));
  };
  switch (send.action) {
    case 0:
      return t.GetText(record.m_bSent ? 1924 : 1920);
    case 1:
      return with(1921);
    case 2:
      return with(1922);
    case 3:
      return with(1923);
    default:
      return t.GetText(1920);
  }
}

}  // namespace

// The mark brings its own leading space, because it is appended directly to the file time;
// generations below 2 add nothing.
std::string GenerationMark(int generation) {
  if (generation == 2) return " (G2)";
  if (generation == 3) return " (G2.2)";
  if (generation > 3) return " (new ver)";
  return {};
}

StartPageContent MakeStartPageHint(bool storeEmpty) {
  const CTextTable& t = g_TextTable;
  StartPageContent page;
  page.title = t.GetText(storeEmpty ? 545 : 542);
  // Only the first row is filled. The other rows stay empty and tasksVisible keeps its default of
  // false, so a hint offers no task links.
  page.rows[0] = {t.GetText(storeEmpty ? 546 : 543), t.GetText(storeEmpty ? 547 : 544)};
  return page;
}

StartPageContent MakeStartPageContent(const StoredFileData* record, bool latest, bool storeEmpty,
                                      const StartPageSendState& send) {
  if (!record) return MakeStartPageHint(storeEmpty);
  const CTextTable& t = g_TextTable;
  StartPageContent page;
  page.title = record->m_szKindText;
  page.tasksVisible = true;
  page.tasksTitle = t.GetText(1179);
  page.tasks = {t.GetText(960), t.GetText(961), t.GetText(962), std::string(), std::string()};

  std::size_t row = 0;
  // Rows fill from the top without gaps, and a row past the eighth is dropped. A card file with a
  // header uses all eight: 4 identity rows, 3 file rows and the header row. A vehicle-unit file
  // reaches 7, an unrecognised one 4.
  auto add = [&](std::string label, std::string value) {
    if (row < page.rows.size()) page.rows[row++] = {std::move(label), std::move(value)};
  };
  if (record->m_nType == kStoredTypeVehicleUnit) {
    add(t.GetText(114), record->m_szIdentity1);
    add(t.GetText(115), record->m_szIdentity2);
    add(t.GetText(130), record->m_szDownloadTimeText);
  } else if (record->m_nType != kStoredTypeUnrecognised) {
    add(t.GetText(76), record->m_szIdentity1);
    add(t.GetText(124), record->m_szIdentity2);
    add(t.GetText(111), record->m_szIdentity3);
    add(t.GetText(109), record->m_strExpiry);
  }
  add(t.GetText(latest ? 108 : 107), record->m_szFileName);
  add(t.GetText(latest ? 110 : 106), record->m_szFileTimeText + GenerationMark(record->m_nGeneration));
  add(t.GetText(latest ? 1925 : 116), SendStateText(*record, send));
  if (record->m_bHeader) add(t.GetText(540), t.FormatText(541, record->m_nHeaderKind));
  return page;
}

std::string StartPageJson(const StartPageContent& content) {
  using pages::JsonQuote;
  std::string names;
  std::string values;
  // All eight rows are written, empty ones too, so names and values keep the same length and
  // index. Testing for an empty string finds the first item, since even an empty label adds its
  // two quotes.
  for (const StartPageRow& row : content.rows) {
    names += (names.empty() ? "" : ",") + JsonQuote(row.label);
    values += (values.empty() ? "" : ",") + JsonQuote(row.value);
  }
  std::string tasks;
  for (const std::string& task : content.tasks) tasks += (tasks.empty() ? "" : ",") + JsonQuote(task);
  return "{\"title\":" + JsonQuote(content.title) + ",\"names\":[" + names + "],\"values\":[" + values +
         "],\"tasksVisible\":" + (content.tasksVisible ? "true" : "false") +
         ",\"tasksTitle\":" + JsonQuote(content.tasksTitle) + ",\"tasks\":[" + tasks + "]}";
}
