/*
 * Keeps the card window's state so one thread can write it while another draws it. A setter alters
 * m_view under m_mutex, releases that lock and then calls Changed, so the observer may call
 * GetView without blocking. The continue and user-hidden flags are atomics outside the View
 * snapshot.
 */
#include "download/card_status.h"

#include <utility>

#include "core/text_table.h"

CCardStatus::CCardStatus() {
  m_view.statusText = g_TextTable.GetText(273);  // "Please insert a driver's card..."
  m_view.buttonText = g_TextTable.GetText(465);  // "Cancel"
}

void CCardStatus::Create() {
  {
    std::lock_guard lock(m_mutex);
    // A repeated call returns early, so a window already on screen is not marked hidden.
    if (m_view.created) return;
    m_view.created = true;
    m_view.shown = false;
  }
  Changed();
}

void CCardStatus::Destroyed() {
  {
    std::lock_guard lock(m_mutex);
    m_view.created = false;
    m_view.shown = false;
  }
  Changed();
}

bool CCardStatus::Exists() const {
  std::lock_guard lock(m_mutex);
  return m_view.created;
}

bool CCardStatus::IsShown() const {
  std::lock_guard lock(m_mutex);
  return m_view.shown;
}

bool CCardStatus::SetStatusText(const std::string& text) {
  {
    std::lock_guard lock(m_mutex);
    m_view.statusText = text;
  }
  Changed();
  return GetContinue();
}

bool CCardStatus::SetButtonText(const std::string& text) {
  {
    std::lock_guard lock(m_mutex);
    m_view.buttonText = text;
  }
  Changed();
  return GetContinue();
}

bool CCardStatus::SetProgress(long position, long total) {
  {
    std::lock_guard lock(m_mutex);
    if (total == -1) {
      // Position and range keep their last values, such as 40 of 100.
      m_view.progressShown = false;
    } else {
      m_view.progressShown = true;
      m_view.position = position;
      m_view.range = total;
    }
  }
  Changed();
  return GetContinue();
}

void CCardStatus::Show(bool show) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_view.created) return;
    m_view.shown = show;
  }
  Changed();
}

void CCardStatus::OnUserHide() {
  m_bUserHidden = true;
  {
    std::lock_guard lock(m_mutex);
    m_view.shown = false;
  }
  Changed();
}

void CCardStatus::OnUserCancel() {
  // Stays false until SetContinue(true); until then the setters keep answering false.
  m_bContinue = false;
  m_bUserHidden = true;
  {
    std::lock_guard lock(m_mutex);
    m_view.statusText = g_TextTable.GetText(273);
    m_view.shown = false;
  }
  Changed();
}

CCardStatus::View CCardStatus::GetView() const {
  std::lock_guard lock(m_mutex);
  return m_view;
}

void CCardStatus::SetObserver(std::function<void()> observer) {
  std::lock_guard lock(m_observerMutex);
  m_observer = std::move(observer);
}

void CCardStatus::Changed() {
  // Held during the call, so an observer must not call a setter or SetObserver: the mutex is not
  // recursive.
  std::lock_guard lock(m_observerMutex);
  if (m_observer) m_observer();
}
