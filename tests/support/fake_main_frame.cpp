/*
 * Stands in for the main frame in tests: it shows nothing and keeps a list of the calls made to
 * it. Service methods build a Call and pass it to Record, or to Answer when the caller expects a
 * reply. Tests script replies beforehand and read the list afterwards through Calls, CallsOf and
 * the text helpers. One mutex guards the calls, the scripted answers and the volume handler.
 */
#include "tests/support/fake_main_frame.h"

#include <utility>

// Installing swaps this object into g_MainFrame and remembers the former pointer, which the
// destructor puts back. Nested installed fakes must therefore be destroyed in reverse order.
FakeMainFrame::FakeMainFrame(bool install) : m_installed(install) {
  if (m_installed) m_previous = g_MainFrame.exchange(this);
}

FakeMainFrame::~FakeMainFrame() {
  if (m_installed) g_MainFrame.store(m_previous);
}

// Adds to the answers still waiting; they are used up first in, first out.
void FakeMainFrame::ScriptAnswers(std::initializer_list<MessageAnswer> answers) {
  std::lock_guard lock(m_mutex);
  m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

std::vector<FakeMainFrame::Call> FakeMainFrame::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

std::vector<FakeMainFrame::Call> FakeMainFrame::CallsOf(const std::string& service) const {
  std::lock_guard lock(m_mutex);
  std::vector<Call> out;
  for (const auto& c : m_calls)
    if (c.service == service) out.push_back(c);
  return out;
}

// Includes the texts from ShowMessageOver, which is recorded under the same service name. CallsOf
// does the locking.
std::vector<std::string> FakeMainFrame::Messages() const {
  std::vector<std::string> out;
  for (const auto& c : CallsOf("ShowMessage")) out.push_back(c.text);
  return out;
}

std::vector<std::string> FakeMainFrame::StatusMessages() const {
  std::vector<std::string> out;
  for (const auto& c : CallsOf("SetStatusMessage")) out.push_back(c.text);
  return out;
}

// Forgets the calls only; scripted answers and the volume handler stay.
void FakeMainFrame::Clear() {
  std::lock_guard lock(m_mutex);
  m_calls.clear();
}

bool FakeMainFrame::ArriveVolume(const std::string& mountPoint) {
  VolumeArrivalHandler handler;
  {
    std::lock_guard lock(m_mutex);
    // The handler is copied and then run without the lock, so it can call services of this object,
    // which take the mutex themselves.
    handler = m_volumeHandler;
  }
  return handler && handler(mountPoint);
}

bool FakeMainFrame::HasVolumeArrivalHandler() const {
  std::lock_guard lock(m_mutex);
  return static_cast<bool>(m_volumeHandler);
}

void FakeMainFrame::Record(Call call) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back(std::move(call));
}

void FakeMainFrame::SetStatusMessage(const std::string& text, bool keepEnd) {
  Record({"SetStatusMessage", text, keepEnd ? 1 : 0});
}

void FakeMainFrame::SetTransientStatusMessage(const std::string& text) {
  // Shares the service name with lasting messages; the final 1, in field b, marks the text as
  // transient.
  Record({"SetStatusMessage", text, 0, 1});
}

void FakeMainFrame::EndTransientStatusMessage() {
  std::lock_guard lock(m_mutex);
  const Call* last = nullptr;
  const Call* lasting = nullptr;
  for (const Call& c : m_calls) {
    if (c.service != "SetStatusMessage") continue;
    last = &c;
    if (c.b == 0) lasting = &c;
  }
  // Nothing to end if the latest status is already a lasting one. After lasting "Ready" and
  // transient "Reading", a call adds "Ready" again; a second call then adds nothing.
  if (last == nullptr || last->b == 0) return;
  // Copies the text before the push, since growing the vector can invalidate both pointers into
  // it.
  Call shown{"SetStatusMessage", lasting ? lasting->text : std::string(), lasting ? lasting->a : 0};
  m_calls.push_back(std::move(shown));
}

void FakeMainFrame::SetReaderStatusText(const std::string& text) { Record({"SetReaderStatusText", text}); }

void FakeMainFrame::SetVuStatusText(const std::string& text) { Record({"SetVuStatusText", text}); }

void FakeMainFrame::SetAutoReadPane() { Record({"SetAutoReadPane"}); }

void FakeMainFrame::ReportCardProgress(int position, int range) {
  Record({"ReportCardProgress", {}, position, range});
}

void FakeMainFrame::ReportVuProgress(int position, int range) {
  Record({"ReportVuProgress", {}, position, range});
}

void FakeMainFrame::StartStatusTimer() {
  m_nStatusPhase = 0;
  Record({"StartStatusTimer"});
}

void FakeMainFrame::StopStatusTimer() { Record({"StopStatusTimer"}); }

void FakeMainFrame::ShowTrayBalloon(const std::string& text, BalloonKind kind) {
  Record({"ShowTrayBalloon", text, static_cast<int>(kind)});
}

MessageAnswer FakeMainFrame::ShowMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                                         bool owned, const std::string& caption) {
  return Answer({"ShowMessage", text, static_cast<int>(buttons), static_cast<int>(icon), owned, caption});
}

MessageAnswer FakeMainFrame::ShowMessageOver(wxWindow* owner, const std::string& text, MessageButtons buttons,
                                             MessageIcon icon, const std::string& caption) {
  Call call{"ShowMessage",    text,   static_cast<int>(buttons), static_cast<int>(icon),
            owner != nullptr, caption};
  call.owner = owner;
  return Answer(std::move(call));
}

// Expects the buttons in call.a, since the default answer is chosen from them. A scripted answer
// takes precedence and is consumed, one per message. The answer given is stored with the call.
MessageAnswer FakeMainFrame::Answer(Call call) {
  std::lock_guard lock(m_mutex);
  call.answer = DefaultAnswer(static_cast<MessageButtons>(call.a));
  if (!m_answers.empty()) {
    call.answer = m_answers.front();
    m_answers.pop_front();
  }
  m_calls.push_back(call);
  return call.answer;
}

void FakeMainFrame::SetVolumeArrivalHandler(VolumeArrivalHandler handler) {
  // Read before the move below, after which the handler's state can't be relied on. The inner
  // block frees the mutex before Record locks it.
  const bool set = static_cast<bool>(handler);
  {
    std::lock_guard lock(m_mutex);
    m_volumeHandler = std::move(handler);
  }
  Record({"SetVolumeArrivalHandler", {}, set ? 1 : 0});
}

void FakeMainFrame::OpenUserGuide(const std::string& destination) { Record({"OpenUserGuide", destination}); }
