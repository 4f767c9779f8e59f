/*
 * Forwards calls that need no window of their own to the single frame object published in
 * g_MainFrame. Each wrapper takes one snapshot of the pointer through Frame(), tests it and uses
 * that same snapshot, so a change of the global between test and call cannot turn it into null.
 * Message shorthands funnel through ShowMessage, which falls back on DefaultAnswer. Flag functions
 * bypass the virtual methods and touch the frame's atomics directly.
 */
#include "core/main_frame_services.h"

#include <utility>

std::atomic<MainFrameServices*> g_MainFrame{nullptr};

// YesNo boxes have no Cancel button, so No is their harmless answer; RetrySkipCancel yields
// Cancel, not Skip, which ends the work instead of going on. The switch has no default label, so a
// compiler can warn when a new enumerator is not handled.
MessageAnswer DefaultAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoDefaultNo:
      return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::YesNoCancelDefaultNo:
    case MessageButtons::RetryCancel:
    case MessageButtons::RetrySkipCancel:
      break;
  }
  return MessageAnswer::Cancel;
}

namespace mainframe {
namespace {

// Acquire pairs with a releasing store of the pointer: a thread that sees the frame also sees what
// was written before it was published. The pointer is borrowed and never deleted here.
MainFrameServices* Frame() { return g_MainFrame.load(std::memory_order_acquire); }

}  // namespace

void SetStatusMessage(const std::string& text, bool keepEnd) {
  if (auto* f = Frame()) f->SetStatusMessage(text, keepEnd);
}

void SetTransientStatusMessage(const std::string& text) {
  if (auto* f = Frame()) f->SetTransientStatusMessage(text);
}

void EndTransientStatusMessage() {
  if (auto* f = Frame()) f->EndTransientStatusMessage();
}

void SetReaderStatusText(const std::string& text) {
  if (auto* f = Frame()) f->SetReaderStatusText(text);
}

void SetVuStatusText(const std::string& text) {
  if (auto* f = Frame()) f->SetVuStatusText(text);
}

void SetAutoReadPane() {
  if (auto* f = Frame()) f->SetAutoReadPane();
}

void ReportCardProgress(int position, int range) {
  if (auto* f = Frame()) f->ReportCardProgress(position, range);
}

void ReportVuProgress(int position, int range) {
  if (auto* f = Frame()) f->ReportVuProgress(position, range);
}

void StartStatusTimer() {
  if (auto* f = Frame()) f->StartStatusTimer();
}

void StopStatusTimer() {
  if (auto* f = Frame()) f->StopStatusTimer();
}

void ShowTrayBalloon(const std::string& text, BalloonKind kind) {
  if (auto* f = Frame()) f->ShowTrayBalloon(text, kind);
}

MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon, bool owned,
                          const std::string& caption) {
  if (auto* f = Frame()) return f->ShowMessage(text, buttons, icon, owned, caption);
  return DefaultAnswer(buttons);
}

void ShowError(const std::string& text, bool owned) {
  // The caption is left at its empty default, so the frame uses its standard one; the answer is
  // dropped, as Ok is the only button.
  ShowMessage(text, MessageButtons::Ok, MessageIcon::Error, owned);
}

void ShowWarning(const std::string& text, bool owned) {
  ShowMessage(text, MessageButtons::Ok, MessageIcon::Warning, owned);
}

void ShowInformation(const std::string& text, bool owned) {
  ShowMessage(text, MessageButtons::Ok, MessageIcon::Information, owned);
}

void SetVolumeArrivalHandler(VolumeArrivalHandler handler) {
  // Without a frame the handler is destroyed on return, not kept for a frame made later.
  if (auto* f = Frame()) f->SetVolumeArrivalHandler(std::move(handler));
}

void OpenUserGuide(const std::string& destination) {
  if (auto* f = Frame()) f->OpenUserGuide(destination);
}

bool IsBusy() {
  auto* f = Frame();
  // False means either not busy or no frame; the short circuit keeps a null pointer from being
  // read.
  return f && f->m_bBusy.load();
}

bool IsIndexBusy() {
  auto* f = Frame();
  return f && f->m_bIndexBusy.load();
}

bool IsInTray() {
  auto* f = Frame();
  // A new frame starts with this flag true, yet the result is false while no frame exists.
  return f && f->m_bInTray.load();
}

bool IsClosing() {
  auto* f = Frame();
  return f && f->m_bClosing.load();
}

bool IsCardReaderEmptySeen() {
  auto* f = Frame();
  return f && f->m_bCardReaderEmptySeen.load();
}

bool IsCardReadDone() {
  auto* f = Frame();
  return f && f->m_bCardReadDone.load();
}

bool SetBusy(bool busy) {
  auto* f = Frame();
  // Nothing is remembered for a later frame, so a caller that gets false must set the flag again
  // once there is one.
  if (!f) return false;
  f->m_bBusy = busy;
  return true;
}

bool SetIndexBusy(bool busy) {
  auto* f = Frame();
  if (!f) return false;
  f->m_bIndexBusy = busy;
  return true;
}

bool SetCardReaderEmptySeen(bool seen) {
  auto* f = Frame();
  if (!f) return false;
  f->m_bCardReaderEmptySeen = seen;
  return true;
}

bool SetCardReadDone(bool done) {
  auto* f = Frame();
  if (!f) return false;
  f->m_bCardReadDone = done;
  return true;
}

}  // namespace mainframe
