#pragma once
// A static text that is a web link: drawn in link colours, underlined while
// the pointer is over it (or always, or never), with a hand cursor and the
// address as its tool tip. A click opens the address in the desktop's
// default browser, and only there; a successful visit turns it to the
// visited colour. Whether it opened is known only once the desktop's opener
// (xdg-open) has ended: its exit status decides, and a failure is told in a
// box over the link's window, with the address.

#include <functional>
#include <string>

// The toolkit's own static text first: included after the generic one it
// would not be declared at all.
#include <wx/generic/stattextg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

class CHyperLink : public wxGenericStaticText {
 public:
  static constexpr int kUnderlineHover = -1;
  static constexpr int kUnderlineAlways = 1;
  static constexpr int kUnderlineNever = 0;

  // style may hold wxALIGN_RIGHT or wxALIGN_CENTRE_HORIZONTAL: resizing to
  // the text then keeps the right edge or the centre where they are.
  CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos = wxDefaultPosition,
             long style = 0);

  // The address; an empty one is the text. Resizes to the text and sets the
  // tool tip.
  void SetURL(const std::string& url);
  const std::string& URL() const { return m_url; }
  void SetUnderline(int mode);

  bool IsVisited() const { return m_visited; }
  bool IsOver() const { return m_over; }
  // The colour the text has now: hover, else visited, else link.
  wxColour CurrentColour() const;
  bool IsUnderlinedNow() const;

  // Opens the address as a click does; false when the opener could not
  // even be started (then the failure is told at once).
  bool Open();

  // How an address is opened: the opener starts it and calls ended with its
  // exit status (0: opened) once that is known, on the user-interface
  // thread; false when it could not start. By default the desktop's
  // xdg-open; tests replace it (null puts the default back). How a failure
  // is shown, over owner (the link's window, null once that is gone).
  using Opener = std::function<bool(const std::string& url, std::function<void(int status)> ended)>;
  using FailureBox = std::function<void(wxWindow* owner, const std::string& text)>;
  static void SetOpener(Opener opener);
  static void SetFailureBox(FailureBox box);

 private:
  void ApplyLook();
  void SizeToText();
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnClick(wxMouseEvent& event);
  void OnHoverTimer(wxTimerEvent& event);
  void SetOver(bool over);
  void OpenEnded(int status);

  std::string m_url;
  bool m_over = false;
  bool m_visited = false;
  int m_underline = kUnderlineHover;
  bool m_sizeToText = true;
  wxFont m_normalFont;
  wxFont m_underlinedFont;
  // Watches for the pointer leaving: a leave the toolkit does not report
  // (a fast move, a window over the link) still ends the hover.
  wxTimer m_hoverTimer;
};
