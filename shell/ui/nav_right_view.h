#pragma once
// CNavRightView: the right pane of the navigator, the start page
// ("start.htm") in a page host. It shows the details of the file selected in
// the left view, or a hint without one, and a block of task links, which
// reach the left view's commands as "event:task1" to "event:task3".
//
// Values go into the page only as text: one JSON text handed to the page's
// showDetails function, which sets each element's textContent. A file's
// holder name or registration never becomes markup or script.

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <string>

class CFileStore;
class CPageHost;

class CNavRightView : public wxPanel {
 public:
  // The page's task links: "task1" view, "task2" send, "task3" remove; other
  // events are ignored.
  using TaskHandler = std::function<void(const std::string& task)>;
  // Whether the details are those of the newest file of a driver or vehicle
  // (the left view shows the Drivers or Vehicles tab).
  using LatestQuery = std::function<bool()>;

  CNavRightView(wxWindow* parent, CFileStore& store);

  // Loads the page; the details follow once it has loaded.
  void OnInitialUpdate();
  void SetTaskHandler(TaskHandler handler) { m_onTask = std::move(handler); }
  void SetLatestQuery(LatestQuery query) { m_isLatest = std::move(query); }

  // Shows the record with that id (-1 or a record gone from the store: the
  // hint; storeEmpty: the store holds no files). Before the page has loaded
  // the request is kept and shown once it has.
  void ShowItemDetails(int32_t id, bool storeEmpty);

  CPageHost* GetPageHost() const { return m_host; }
  bool IsPageLoaded() const;

 private:
  void OnPageEvent(const std::string& event);

  CFileStore& m_store;
  CPageHost* m_host = nullptr;
  wxWindow* m_placeholder = nullptr;  // over the page until it has been painted
  uint8_t m_nType = 0;
  bool m_bStoreEmpty = false;
  int32_t m_nShownId = -1;
  TaskHandler m_onTask;
  LatestQuery m_isLatest;
};
