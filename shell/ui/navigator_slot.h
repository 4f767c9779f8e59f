#pragma once
// The main frame's one child window, the navigator, made in one place.

class CMainFrame;
class CNavFrame;

// Creates the navigator as the frame's child, over the host's store: a file
// it opens goes to the host's display windows, a send to the frame's send
// wizard.
CNavFrame* CreateNavigatorWindow(CMainFrame& frame);
