#pragma once
// Every road by which a file comes to be shown ends here: a file named on the
// command line or handed over by a second start, dropped on the main window,
// double-clicked in the navigator. The file is imported into the store when
// the user agrees, and its stored copy is shown in a display window; a file
// that is shown already has its window brought to the front.
//
// The display window itself is made by the factory the display windows'
// code installs; without one nothing opens.

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/weakref.h>

class CFileStore;

class CDisplayWindows {
 public:
  // Makes the display window of a stored file of the given kind (the
  // record's type), or null when it cannot.
  using Factory = std::function<wxFrame*(const std::string& path, int kind)>;
  void SetFactory(Factory factory) { m_factory = std::move(factory); }
  bool HasFactory() const { return static_cast<bool>(m_factory); }

  // Asks text 830 "Do you want to import this file into Kestrum?" (not for a
  // file the store holds already), imports the file and shows the stored
  // copy, whether it was copied now or was there before. Nothing on No.
  void OpenDocumentFile(CFileStore& store, const std::string& path);
  // Brings the window showing path to the front, or opens one; in the
  // classic layout the other display windows close first. The window, or
  // null when none could be made.
  wxFrame* OpenInDisplayFrame(const std::string& path, int kind);
  // Classic layout only: hides (true) or shows the display windows with the
  // main window.
  void ShowDisplayFrames(bool hide);

  // The open window of path, or null.
  wxFrame* Find(const std::string& path);
  std::vector<wxFrame*> Frames();

 private:
  struct Open {
    std::string path;
    wxWeakRef<wxFrame> frame;
  };
  void Forget();
  Factory m_factory;
  std::vector<Open> m_open;
};
