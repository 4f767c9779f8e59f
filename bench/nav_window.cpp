// The navigator's window over a store of 10,000 files (1,000 drivers and
// 1,000 vehicles with five files each): what a refill costs the
// user-interface thread, list windows included. Run by hand with a display:
//   xvfb-run -a build/bench/bench_nav_window
// A refill whose rows are the rows the columns were last measured for (in
// any order) only stretches the name column; another set of rows measures
// the columns of the shown list again (the list control reads every row's
// text).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "bench/nav_bench_store.h"
#include "core/ui/fonts.h"
#include "shell/ui/nav_filter.h"
#include "shell/ui/nav_frame.h"

namespace {

void Pump() {
  for (int i = 0; i < 20; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

struct Window {
  Window() : store(navbench::StoreOf(5)) {
    // WebKit keeps its cache beside the store; Xvfb has no graphics card.
    ::setenv("XDG_CACHE_HOME", (store.root + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (store.root + "/data").c_str(), 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    static int argc = 1;
    static char arg0[] = "bench_nav_window";
    static char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new wxApp);
    ready = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    if (!ready) return;
    CreateMainFonts(nullptr);
    frame = new wxFrame(nullptr, wxID_ANY, "Kestrum", wxPoint(0, 0), wxSize(1000, 640));
    navigator = CreateNavigator(frame, store.store);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(navigator, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    Pump();
  }
  navbench::NavStore& store;
  bool ready = false;
  wxFrame* frame = nullptr;
  CNavFrame* navigator = nullptr;
};

Window& TheWindow() {
  static Window window;
  return window;
}

CNavLeftView* ShowTab(benchmark::State& state, int tab) {
  Window& w = TheWindow();
  if (!w.ready || !w.store.Complete()) {
    state.SkipWithError("no display or no store");
    return nullptr;
  }
  CNavLeftView* left = w.navigator->GetLeftView();
  left->GetTabs()->ChangeSelection(static_cast<std::size_t>(tab));
  left->SelectList();
  Pump();
  return left;
}

// The store signalled a change that left the rows as they were (a file
// marked sent, a meta file written).
void BM_StoreRefreshSameRows(benchmark::State& state) {
  CNavLeftView* left = ShowTab(state, static_cast<int>(state.range(0)));
  if (!left) return;
  for (auto _ : state) left->OnStoreRefresh();
  state.counters["rows"] =
      static_cast<double>(left->GetRows(static_cast<int>(state.range(0))).GetItemCount());
}

// A click on the date column's header: the order changes, the rows stay.
void BM_SortByDate(benchmark::State& state) {
  const int tab = static_cast<int>(state.range(0));
  CNavLeftView* left = ShowTab(state, tab);
  if (!left) return;
  int key = 3;
  for (auto _ : state) {
    key = -key;
    WriteNavSortKey(tab, key);
    left->SelectList();
  }
  state.counters["rows"] = static_cast<double>(left->GetRows(tab).GetItemCount());
}

BENCHMARK(BM_StoreRefreshSameRows)->Arg(kNavTabDrivers)->Arg(kNavTabCardFiles)->Unit(benchmark::kMillisecond);
// The filter changes the set of rows: the shown list's columns are measured
// again.
void BM_FilterChange(benchmark::State& state) {
  const int tab = static_cast<int>(state.range(0));
  CNavLeftView* left = ShowTab(state, tab);
  if (!left) return;
  int filter = 0;
  for (auto _ : state) {
    filter = filter == 0 ? 2 : 0;
    left->GetFilter()->SetFilterIndex(filter);
    left->SelectList();
  }
  left->GetFilter()->SetFilterIndex(0);
  state.counters["rows"] = static_cast<double>(left->GetRows(tab).GetItemCount());
}

BENCHMARK(BM_SortByDate)->Arg(kNavTabDrivers)->Arg(kNavTabCardFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChange)->Arg(kNavTabDrivers)->Arg(kNavTabCardFiles)->Unit(benchmark::kMillisecond);

}  // namespace
