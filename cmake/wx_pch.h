#pragma once
// Precompiled for the window libraries and their tests: the wx headers that
// nearly every window source reads, which take most of its compile time.
// Sources still include what they use; the builds without precompiled
// headers (tools/build-matrix) show a missing include.
#include <wx/wx.h>
