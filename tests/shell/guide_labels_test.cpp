// The user guide names the program's labels as the program shows them:
// every label the guide marks (class "ui") is a text of the program, from
// its text table, its own HTML pages or the reader settings utility's
// windows (which have no text table).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "resources/embedded.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs of white space as one blank, none at the ends.
std::string Collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The text of a piece of HTML: tags left out, the entities the guide uses
// decoded; a zero-width space (which only steers the line breaking) is no
// part of a label.
std::string HtmlText(const std::string& html) {
  std::string plain;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    plain += html[i];
  }
  const std::pair<const char*, const char*> entities[] = {{"&#8203;", ""}, {"&nbsp;", " "},  {"&lt;", "<"},
                                                          {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
                                                          {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at = plain.find(entity); at != std::string::npos; at = plain.find(entity, at)) {
      plain.replace(at, std::string(entity).size(), character);
      at += std::string(character).size();
    }
  }
  return Collapsed(plain);
}

// Every element of the guide marked class="ui", as its text.
std::vector<std::string> GuideLabels(const std::string& html) {
  std::vector<std::string> labels;
  const std::string mark = "class=\"ui\"";
  for (std::size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at + 1)) {
    const std::size_t open = html.rfind('<', at);
    const std::size_t close = html.find('>', at);
    if (open == std::string::npos || close == std::string::npos) break;
    std::size_t nameEnd = open + 1;
    while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
    const std::string endTag = "</" + html.substr(open + 1, nameEnd - open - 1) + ">";
    const std::size_t end = html.find(endTag, close);
    if (end == std::string::npos) break;
    labels.push_back(HtmlText(html.substr(close + 1, end - close - 1)));
  }
  return labels;
}

// A text as the user sees it: without the menu's "&" marks and without an
// accelerator after a tab.
std::string Shown(std::string text) {
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" shows one "&"
    out += text[i];
  }
  return Collapsed(out);
}

// The texts the program shows: each text of the table whole, line by line
// and, for a file dialog's filter, piece by piece; the visible text of the
// program's own HTML pages; the string literals of the reader settings
// utility's windows.
std::set<std::string> ProgramTexts() {
  std::set<std::string> texts;
  auto add = [&texts](const std::string& text) {
    texts.insert(Shown(text));
    std::string piece;
    for (const char c : text + '\n') {
      if (c == '\n' || c == '|') {
        texts.insert(Shown(piece));
        piece.clear();
      } else {
        piece += c;
      }
    }
  };
  for (int n = 0; n < CTextTable::kCount; ++n) add(g_TextTable.GetText(n, true));
  for (const resources::EmbeddedFile& file : resources::AllEmbedded()) {
    if (file.name.rfind("html/", 0) != 0) continue;
    std::string page(file.data.begin(), file.data.end());
    for (const char* element : {"script", "style"}) {
      const std::string open = std::string("<") + element, close = std::string("</") + element + ">";
      for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        const std::size_t end = page.find(close, at);
        page.erase(at, end == std::string::npos ? std::string::npos : end + close.size() - at);
      }
    }
    std::string node;
    for (const char c : page) {
      if (c == '<' || c == '>') {
        add(HtmlText(node));
        node.clear();
      } else {
        node += c;
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRUM_SOURCE_DIR) / "readersettings/ui")) {
    const std::string source = ReadWhole(entry.path());
    static const std::regex literal("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
    for (auto m = std::sregex_iterator(source.begin(), source.end(), literal); m != std::sregex_iterator();
         ++m)
      add((*m)[1].str());
  }
  texts.erase("");
  return texts;
}

// Whether label is text, where a conversion of the text ("%u", "%s") stands
// for whatever the program puts there, or nothing. A text with hardly a
// word of its own ("%s", "%s: %s") names no label: it would name any.
bool Names(const std::string& text, const std::string& label) {
  if (text == label) return true;
  if (text.find('%') == std::string::npos) return false;
  static const std::regex conversion("\\s*%[-+ #0-9.]*[a-zA-Z]+\\s*");
  const std::string words = std::regex_replace(text, conversion, " ");
  if (std::count_if(words.begin(), words.end(), [](unsigned char c) { return std::isalpha(c) != 0; }) < 3)
    return false;
  std::string pattern;
  std::size_t last = 0;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), conversion); m != std::sregex_iterator();
       ++m) {
    for (const char c : text.substr(last, static_cast<std::size_t>(m->position()) - last)) {
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
      pattern += c;
    }
    pattern += "\\s*.*?\\s*";
    last = static_cast<std::size_t>(m->position() + m->length());
  }
  for (const char c : text.substr(last)) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return std::regex_match(label, std::regex(pattern));
}

TEST(UserGuide, EveryLabelItNamesIsATextOfTheProgram) {
  const std::string guide = ReadWhole(fs::path(KESTRUM_SOURCE_DIR) / "docs/guide/kestrum_en.html");
  ASSERT_FALSE(guide.empty());
  const std::vector<std::string> labels = GuideLabels(guide);
  ASSERT_GT(labels.size(), 200u) << "the guide's labels were not found";
  const std::set<std::string> texts = ProgramTexts();
  // A label the program never shows is found unknown.
  const auto known = [&texts](const std::string& label) {
    bool found = texts.count(label) != 0;
    for (auto t = texts.begin(); !found && t != texts.end(); ++t) found = Names(*t, label);
    return found;
  };
  EXPECT_FALSE(known("Xyzzy Never A Label"));
  std::set<std::string> unknown;
  for (const std::string& label : labels)
    if (!known(label)) unknown.insert(label);
  std::string list;
  for (const std::string& label : unknown) list += "\n  \"" + label + "\"";
  EXPECT_TRUE(unknown.empty()) << "labels of the guide the program never shows:" << list;
}

}  // namespace
