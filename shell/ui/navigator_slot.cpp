#include "shell/ui/navigator_slot.h"

#include <wx/panel.h>

#include "shell/ui/main_frame.h"

wxWindow* CreateNavigatorWindow(CMainFrame& frame) { return new wxPanel(&frame, wxID_ANY); }
