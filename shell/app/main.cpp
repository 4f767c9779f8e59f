// Kestrum: downloads tachograph driver cards and vehicle units, keeps the
// files and shows what they hold. The application object does all of it.

#include "shell/ui/kestrumh_app.h"

int main(int argc, char** argv) { return CKestrumhApp::Main(argc, argv); }
