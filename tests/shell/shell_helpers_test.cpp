#include <gtest/gtest.h>

#include "shell/top_windows.h"

namespace {

struct Frame {
  int id;
};

TEST(TopWindowList, MainWindowRules) {
  Frame main{1}, display{2}, other{3};
  TopWindowList<Frame> list;
  list.AddTopWindow(&main);
  EXPECT_EQ(list.MainWindow(), &main);

  // Alone, the main frame stays the main window when it is deactivated.
  list.OnTopWindowDeactivate(&main);
  EXPECT_EQ(list.MainWindow(), &main);

  list.AddTopWindow(&display);
  EXPECT_EQ(list.MainWindow(), &main);   // the first one stays
  list.OnTopWindowDeactivate(&display);  // not the main window: nothing
  EXPECT_EQ(list.MainWindow(), &main);
  list.OnTopWindowDeactivate(&main);
  EXPECT_EQ(list.MainWindow(), &display);

  // A display frame that closes makes the main frame the main window again.
  list.SetMainWindow(&main);
  list.RemoveTopWindow(&display);
  EXPECT_EQ(list.MainWindow(), &main);

  // Removing a frame that is not listed changes nothing; a frame listed
  // twice goes entirely.
  list.RemoveTopWindow(&other);
  EXPECT_EQ(list.TopWindows(), (std::vector<Frame*>{&main}));
  list.AddTopWindow(&display);
  list.AddTopWindow(&display);
  list.RemoveTopWindow(&display);
  EXPECT_EQ(list.TopWindows(), (std::vector<Frame*>{&main}));
  // Removing the main window leaves it the main window.
  list.RemoveTopWindow(&main);
  EXPECT_EQ(list.MainWindow(), &main);
}

}  // namespace
