#pragma once
// Precompiled for the window libraries and their tests: the wx headers that
// nearly every window source reads, which take most of its compile time.
// Sources still include what they use; the Release build runs without this
// header, so a missing include shows there.
#include <wx/wx.h>
