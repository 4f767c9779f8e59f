#include "core/ui/diagnostic_dlg.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>

#include "core/bytes.h"
#include "core/decode_driver.h"
#include "core/decode_files.h"
#include "core/text_table.h"
#include "core/ui/bitmaps.h"
#include "core/ui/message_box.h"
#include "resources/resource_ids.h"

namespace {

// The decoder's texts are UTF-8; a text that is not still shows, read as
// Latin-1, rather than as an empty line.
wxString ItemText(const std::string& text) {
  wxString out = wxString::FromUTF8(text.data(), text.size());
  if (out.empty() && !text.empty()) out = wxString(text.data(), wxConvISO8859_1, text.size());
  return out;
}

}  // namespace

CDiagnosticDlg::CDiagnosticDlg(wxWindow* parent)
    : wxDialog(parent, IDD_DIAGNOSTICS, wxString::FromUTF8(g_TextTable.GetText(200)), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_sink([this] { OnBatchesWaiting(); }),
      m_fillTimer(this) {
  SetIcons(LoadProgramIcons());
  // The tree at 7,7 of a 244 x 218 window, the OK button of 50 x 14 at its
  // lower right corner, 2 units below it; the sizer keeps them so when the
  // window is resized.
  const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
  m_tree =
      new wxTreeCtrl(this, IDC_DIAGNOSTIC_TREE, wxDefaultPosition, ConvertDialogToPixels(wxSize(230, 188)),
                     wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
  m_ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, ConvertDialogToPixels(wxSize(50, 14)));
  m_ok->SetDefault();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin.x);
  sizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 2)).y);
  sizer->Add(m_ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, margin.x);
  SetSizerAndFit(sizer);
  SetMinSize(GetSize() / 2);
  CentreOnParent();
  m_root = m_tree->AddRoot(wxString());

  Bind(wxEVT_INIT_DIALOG, &CDiagnosticDlg::OnInitDialog, this);
  Bind(wxEVT_BUTTON, &CDiagnosticDlg::OnOK, this, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, &CDiagnosticDlg::OnClose, this);
  Bind(wxEVT_TIMER, &CDiagnosticDlg::OnFillTimer, this, m_fillTimer.GetId());
}

CDiagnosticDlg::~CDiagnosticDlg() { StopDecode(); }

void CDiagnosticDlg::SetFileBytes(const uint8_t* bytes, std::size_t length) {
  m_bytes = bytes;
  m_length = bytes ? length : 0;
  FitTopLevelLines();
}

namespace {

// The texts of the tree's top level, from a decode that builds nothing else.
class TopLevelTexts : public DecodeTreeSink {
 public:
  DecodeItem AddItem(DecodeItem parent, const std::string& text, bool) override {
    if (parent == kDecodeTopLevel) texts.push_back(text);
    return ++m_count;
  }
  std::vector<std::string> texts;

 private:
  DecodeItem m_count = 0;
};

}  // namespace

void CDiagnosticDlg::FitTopLevelLines() {
  // The window opens wide enough for every line of the tree's top level
  // (where the elements and the errors of the file stand), as far as the
  // screen allows: the tree gives no horizontal scroll bar.
  if (m_length == 0) return;
  TopLevelTexts lines;
  DecodeWalkOptions options;
  options.sink = &lines;
  DecodeStructureFile(m_bytes, m_length, options);
  int widest = 0;
  for (const std::string& text : lines.texts)
    widest = std::max(widest, m_tree->GetTextExtent(ItemText(text)).x);
  // The tree's indent, its expand button and the text's own margins, and
  // the tree's border and scroll bar.
  const int inside = widest + static_cast<int>(m_tree->GetIndent()) + FromDIP(40);
  const int grow = inside - m_tree->GetClientSize().x;
  if (grow <= 0) return;
  const int display = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
  const wxRect screen =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const int width = std::min(GetSize().x + grow, screen.width * 9 / 10);
  SetSize(width, GetSize().y);
  CentreOnParent();
}

bool CDiagnosticDlg::IsFilling() const {
  return m_filling && m_sink.CurrentDecode() == m_decode && !m_sink.Stopped();
}

void CDiagnosticDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  StartDecode();
}

void CDiagnosticDlg::OnOK(wxCommandEvent&) {
  StopDecode();
  EndDialog(wxID_OK);
}

void CDiagnosticDlg::OnClose(wxCloseEvent& event) {
  StopDecode();
  event.Skip();  // the dialog's own close: presses OK, as Escape does
}

void CDiagnosticDlg::StartDecode() {
  StopDecode();
  m_tree->DeleteChildren(m_root);
  m_items.clear();
  m_result = DecodeWalkResult::Stopped;
  m_filling = true;
  StartStructureDecode(&m_sink, m_bytes, m_length, m_sink.MessageFunction());
  m_decode = m_sink.CurrentDecode();
}

void CDiagnosticDlg::StopDecode() {
  // The decode's waits for this window end at once (the sink is told first),
  // so this returns as soon as the decode thread sees the stop.
  StopStructureDecode(&m_sink);
  // A decode that had ended by itself may still have batches queued: they
  // are dropped too.
  m_sink.StopAsked();
  m_fillTimer.Stop();
  m_filling = false;
}

void CDiagnosticDlg::OnBatchesWaiting() {
  // Only the timer fills: were the batches taken here, in the queue of
  // pending calls, a decode that keeps up would keep the toolkit from ever
  // getting to input and painting.
  if (!m_inMessage && !m_fillTimer.IsRunning()) m_fillTimer.StartOnce(kFillPauseMs);
}

void CDiagnosticDlg::OnFillTimer(wxTimerEvent&) { Fill(); }

void CDiagnosticDlg::Fill() {
  if (m_inMessage) return;
  for (const DecodeBatch& batch : m_sink.Take(m_fillBudget)) {
    if (batch.decode != m_decode) continue;
    switch (batch.kind) {
      case DecodeBatch::Kind::Items:
        AddItems(batch.items);
        break;
      case DecodeBatch::Kind::Message:
        if (!ShowMessage(batch)) return;
        break;
      case DecodeBatch::Kind::End:
        m_result = batch.result;
        m_filling = false;
        break;
    }
  }
  if (m_sink.HasQueued() && !m_fillTimer.IsRunning()) m_fillTimer.StartOnce(kFillPauseMs);
}

void CDiagnosticDlg::AddItems(const std::vector<DecodeBatchItem>& items) {
  for (const DecodeBatchItem& item : items) {
    wxTreeItemId parent = m_root;
    if (item.parent > 0 && static_cast<std::size_t>(item.parent) <= m_items.size())
      parent = m_items[static_cast<std::size_t>(item.parent) - 1];
    const wxTreeItemId id = m_tree->AppendItem(parent, ItemText(item.text));
    if (item.isNode) m_tree->SetItemHasChildren(id, true);
    // Handles come in order from 1; one that does not keeps the map aligned.
    if (item.item > 0 && static_cast<std::size_t>(item.item) > m_items.size())
      m_items.resize(static_cast<std::size_t>(item.item));
    if (item.item > 0) m_items[static_cast<std::size_t>(item.item) - 1] = id;
  }
}

bool CDiagnosticDlg::ShowMessage(const DecodeBatch& batch) {
  m_inMessage = true;
  const wxWeakRef<CDiagnosticDlg> self(this);
  // Owned by this window, so it stays in front of it (a message without an
  // owner can open behind the modal window that caused it).
  ShowMessageBoxOver(this, batch.text, MessageButtons::Ok, MessageIcon::Error, batch.caption);
  if (!self) return false;
  m_inMessage = false;
  m_sink.Answer(batch.decode);
  return true;
}

void ShowFileDiagnostics(wxWindow* parent, const uint8_t* bytes, std::size_t length) {
  CDiagnosticDlg dialog(parent);
  dialog.SetFileBytes(bytes, length);
  dialog.ShowModal();
}

bool ShowFileDiagnosticsFile(wxWindow* parent, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  ShowFileDiagnostics(parent, bytes.data(), bytes.size());
  return true;
}
