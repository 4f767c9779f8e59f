#pragma once
// A message box as the user meets it: read while it is on the screen (its
// text, its icon and the window it belongs to), then answered with OK.

#include <dlfcn.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include <string>

#include "support/ui/wx_test_env.h"

// Reads the message box the launcher opens while it is on the screen, then
// answers it with OK, as the user does.
class MessageBoxReader : public wxModalDialogHook {
 public:
  // screenshot: the name of the screen's picture taken with the box up.
  explicit MessageBoxReader(std::string screenshot) : m_screenshot(std::move(screenshot)) { Register(); }
  ~MessageBoxReader() override { Unregister(); }
  std::string text;
  void* owner = nullptr;  // the GTK window the box is transient for
  bool icon = false;      // the box shows the icon of its kind
  bool read = false;

 protected:
  int Enter(wxDialog* dialog) override {
    m_timer.Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) {
      using TransientFor = void* (*)(void*);
      using Response = void (*)(void*, int);
      auto transientFor = reinterpret_cast<TransientFor>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
      auto respond = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
      if (dialog->GetHandle() == nullptr || transientFor == nullptr || respond == nullptr) return;
      m_timer.Stop();
      if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) text = box->GetMessage().utf8_string();
      // GTK's own box draws no icon; the toolkit's generic one shows it as
      // a picture beside the text.
      for (wxWindow* child : dialog->GetChildren()) {
        auto* picture = dynamic_cast<wxStaticBitmap*>(child);
        if (picture != nullptr && picture->GetBitmap().IsOk() && picture->IsShown()) icon = true;
      }
      owner = transientFor(dialog->GetHandle());
      read = true;
      kestrum::testing::SaveScreenRect(wxRect(), kestrum::testing::ScreenshotPath(m_screenshot));
      if (dynamic_cast<wxMessageDialog*>(dialog) != nullptr) {
        constexpr int kGtkResponseOk = -5;
        respond(dialog->GetHandle(), kGtkResponseOk);
      } else {
        dialog->EndModal(wxID_OK);
      }
    });
    m_timer.Start(300);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  std::string m_screenshot;
  wxTimer m_timer;
};
