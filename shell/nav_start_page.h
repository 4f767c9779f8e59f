#pragma once
// What the navigator's start page ("start.htm") shows, without a display:
// the details of the selected stored file (or a hint), the task links, and
// the one JSON text the page's own script takes them from.
//
// The page puts every value in with textContent: names, registrations and
// numbers from the files never become markup.

#include <array>
#include <string>

struct StoredFileData;

struct StartPageRow {
  std::string label;
  std::string value;
};

struct StartPageContent {
  std::string title;                 // TITLE
  std::array<StartPageRow, 8> rows;  // NAME1..8 / VALUE1..8
  bool tasksVisible = false;         // TASKS
  std::string tasksTitle;            // TITLE2
  std::array<std::string, 5> tasks;  // TASKTEXT1..5 ("" hides a link)
};

// The send state of a file as its meta file tells it.
struct StartPageSendState {
  int action = 0;      // "SendFileAction": 0 none, 1 e-mail, 2 folder, 3 USB stick
  int actionTime = 0;  // "SendFileActionTime", seconds since 1970
};

// The page for record (null: none selected). latest: the record is shown as
// the newest file of its driver or vehicle (the Drivers and Vehicles tabs);
// storeEmpty: the store holds no files (the hint says how to get some).
StartPageContent MakeStartPageContent(const StoredFileData* record, bool latest, bool storeEmpty,
                                      const StartPageSendState& send);

// The hint shown without a selection.
StartPageContent MakeStartPageHint(bool storeEmpty);

// The content as the JSON text the page's showDetails function parses:
// {"title":"...","names":[8],"values":[8],"tasksVisible":b,"tasksTitle":"...","tasks":[5]}.
std::string StartPageJson(const StartPageContent& content);

// " (G2)" for generation 2, " (G2.2)" for 3, " (new ver)" above, else "".
std::string GenerationMark(int generation);
