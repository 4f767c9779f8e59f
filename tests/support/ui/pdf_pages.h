#pragma once
// Reading printed pages back, for the printing tests: a PostScript file a
// printout wrote is turned into PDF with ps2pdf and into text with
// pdftotext, one string per page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

// The text of a PDF, one string per page.
inline std::vector<std::string> PdfPages(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  if (std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()) != 0) return {};
  std::ifstream in(txt);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> pages;
  std::string page;
  for (char c : all.str()) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  return pages;
}

// The text of each page of base.ps, printed on A4 the way round given
// (the PostScript names no sheet of its own); base.pdf is left beside it.
// With a screenshot name the first page is saved as a picture too.
inline std::vector<std::string> PostScriptPages(const std::string& base, bool landscape,
                                                const std::string& shot = "") {
  const std::string sheet = landscape ? "-dDEVICEWIDTHPOINTS=842 -dDEVICEHEIGHTPOINTS=595"
                                      : "-dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842";
  EXPECT_EQ(
      std::system(
          ("ps2pdf -dFIXEDMEDIA " + sheet + " '" + base + ".ps' '" + base + ".pdf' >/dev/null 2>&1").c_str()),
      0);
  if (!shot.empty()) {
    const std::string png = ScreenshotPath(shot);
    EXPECT_EQ(std::system(("pdftoppm -r 70 -f 1 -l 1 -png -singlefile '" + base + ".pdf' '" +
                           png.substr(0, png.size() - 4) + "'")
                              .c_str()),
              0);
  }
  return PdfPages(base + ".pdf");
}

}  // namespace kestrum::testing
