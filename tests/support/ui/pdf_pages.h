#pragma once
// Reading printed pages back, for the printing tests: a PDF (or a
// PostScript file a printout wrote, turned into PDF with ps2pdf) into text
// with pdftotext, one string per page; the boxes of its words; a page as a
// grey picture.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/ui/wx_test_env.h"

namespace kestrum::testing {

// Waits (pumping the windows) until the toolkit has written the PDF whole:
// the file is made first and filled while the print job runs, and a whole
// PDF ends with its end-of-file mark. False when it never is, within ms.
inline bool WaitForPdf(const std::string& pdf, int ms = 10000) {
  return PumpUntil(
      [&] {
        std::ifstream in(pdf, std::ios::binary);
        if (!in) return false;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t mark = text.rfind("%%EOF");
        return mark != std::string::npos && text.find_first_not_of("\r\n ", mark + 5) == std::string::npos;
      },
      ms);
}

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

// A page (from 1) of a PDF as a screenshot at dpi; with a crop, only that
// part of it (in pixels at dpi).
inline void SavePdfPage(const std::string& pdf, int page, int dpi, const std::string& shot,
                        const wxRect& crop = wxRect()) {
  const std::string png = ScreenshotPath(shot);
  std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " -png -singlefile";
  if (!crop.IsEmpty())
    command += " -x " + std::to_string(crop.x) + " -y " + std::to_string(crop.y) + " -W " +
               std::to_string(crop.width) + " -H " + std::to_string(crop.height);
  EXPECT_EQ(std::system((command + " '" + pdf + "' '" + png.substr(0, png.size() - 4) + "'").c_str()), 0);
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
  if (!shot.empty()) SavePdfPage(base + ".pdf", 1, 70, shot);
  return PdfPages(base + ".pdf");
}

// A word of a PDF page and its box, in points from the page's top left.
struct PdfWord {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};
struct PdfPageWords {
  double width = 0, height = 0;
  std::vector<PdfWord> words;
};

// The words of every page with their boxes (pdftotext -bbox).
inline std::vector<PdfPageWords> PdfWordBoxes(const std::string& pdf) {
  const std::string html = pdf + ".bbox.html";
  if (std::system(("pdftotext -bbox '" + pdf + "' '" + html + "'").c_str()) != 0) return {};
  std::ifstream in(html);
  std::vector<PdfPageWords> pages;
  auto number = [](const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key + "=\"");
    return at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + key.size() + 2, nullptr);
  };
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({number(line, "width"), number(line, "height"), {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      const std::size_t open = line.find('>');
      const std::size_t close = line.find("</word>");
      PdfWord word;
      if (open != std::string::npos && close != std::string::npos && close > open)
        word.text = line.substr(open + 1, close - open - 1);
      word.left = number(line, "xMin");
      word.top = number(line, "yMin");
      word.right = number(line, "xMax");
      word.bottom = number(line, "yMax");
      pages.back().words.push_back(word);
    }
  }
  return pages;
}

// One page (from 1) of a PDF drawn in greys at dpi (pdftoppm): width,
// height and one byte a pixel, 255 white. Empty on failure.
struct GreyPage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};
inline GreyPage PdfPageInGrey(const std::string& pdf, int page, int dpi) {
  const std::string base = pdf + ".grey";
  const std::string command = "pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                              " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" + base + "'";
  GreyPage grey;
  if (std::system(command.c_str()) != 0) return grey;
  std::ifstream in(base + ".pgm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> grey.width >> grey.height >> maxValue;
  in.get();
  if (magic != "P5" || grey.width <= 0 || grey.height <= 0 || maxValue != 255) return {};
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
  in.read(reinterpret_cast<char*>(grey.pixels.data()), static_cast<std::streamsize>(grey.pixels.size()));
  if (!in) return {};
  return grey;
}

}  // namespace kestrum::testing
