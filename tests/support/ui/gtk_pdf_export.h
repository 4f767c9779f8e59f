#pragma once
// Printing a printout through GTK's printing into a PDF file, without a
// dialog and without a print server: the printer wx uses on GTK, its own
// printer device (Pango and cairo on GTK's print context), driven by GTK's
// export action. GTK prints without its dialog only to a real printer (it
// passes over "Print to File" when it looks for one), so the test runs the
// print operation itself, as wx does, with the action that writes a PDF.
//
// GTK's headers are not installed; its functions are looked up by name in
// the running program, which links GTK through wx.

#include <dlfcn.h>
#include <wx/cmndata.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include <string>

namespace kestrum::testing {

namespace gtk_pdf_detail {

template <typename F>
F Gtk(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

struct Run {
  wxGtkPrinter* printer;
  wxPrintout* printout;
};

inline void BeginPrint(void* operation, void* context, void* data) {
  auto* run = static_cast<Run*>(data);
  run->printer->BeginPrint(run->printout, static_cast<GtkPrintOperation*>(operation),
                           static_cast<GtkPrintContext*>(context));
}
inline void DrawPage(void* operation, void* context, int page, void* data) {
  auto* run = static_cast<Run*>(data);
  run->printer->DrawPage(run->printout, static_cast<GtkPrintOperation*>(operation),
                         static_cast<GtkPrintContext*>(context), page);
}
inline void EndPrint(void*, void*, void* data) { static_cast<Run*>(data)->printout->OnEndPrinting(); }

}  // namespace gtk_pdf_detail

// Prints the printout as wx's GTK printer does after its dialog, with the
// print data's paper, orientation and resolution (its quality in dots per
// inch), into the PDF file at pdf: the device's (0, 0) is the sheet's top
// left corner, its size the sheet's. False when GTK failed.
inline bool PrintThroughGtkToPdf(wxPrintout& printout, const wxPrintData& printData, const std::string& pdf) {
  using namespace gtk_pdf_detail;
  auto newOperation = Gtk<void* (*)()>("gtk_print_operation_new");
  auto setSettings = Gtk<void (*)(void*, void*)>("gtk_print_operation_set_print_settings");
  auto newSetup = Gtk<void* (*)()>("gtk_page_setup_new");
  auto setOrientation = Gtk<void (*)(void*, int)>("gtk_page_setup_set_orientation");
  auto getOrientation = Gtk<int (*)(void*)>("gtk_print_settings_get_orientation");
  auto getPaper = Gtk<void* (*)(void*)>("gtk_print_settings_get_paper_size");
  auto setPaper = Gtk<void (*)(void*, void*)>("gtk_page_setup_set_paper_size_and_default_margins");
  auto freePaper = Gtk<void (*)(void*)>("gtk_paper_size_free");
  auto setDefaultSetup = Gtk<void (*)(void*, void*)>("gtk_print_operation_set_default_page_setup");
  auto setExport = Gtk<void (*)(void*, const char*)>("gtk_print_operation_set_export_filename");
  auto connect =
      Gtk<unsigned long (*)(void*, const char*, void*, void*, void*, int)>("g_signal_connect_data");
  auto run = Gtk<int (*)(void*, int, void*, void**)>("gtk_print_operation_run");
  auto unref = Gtk<void (*)(void*)>("g_object_unref");
  if (newOperation == nullptr || setSettings == nullptr || newSetup == nullptr || setOrientation == nullptr ||
      getOrientation == nullptr || getPaper == nullptr || setPaper == nullptr || freePaper == nullptr ||
      setDefaultSetup == nullptr || setExport == nullptr || connect == nullptr || run == nullptr ||
      unref == nullptr)
    return false;
  constexpr int kActionExport = 3;  // GTK_PRINT_OPERATION_ACTION_EXPORT
  constexpr int kResultApply = 1;   // GTK_PRINT_OPERATION_RESULT_APPLY

  // The settings and the page as wx's print dialog hands them to GTK.
  wxPrintData data(printData);
  data.ConvertToNative();
  wxPrintDialogData dialogData(data);
  wxGtkPrinter printer(&dialogData);
  auto* native =
      static_cast<wxGtkPrintNativeData*>(printer.GetPrintDialogData().GetPrintData().GetNativeData());
  void* settings = native->GetPrintConfig();
  void* operation = newOperation();
  setSettings(operation, settings);
  void* setup = newSetup();
  setOrientation(setup, getOrientation(settings));
  if (void* paper = getPaper(settings)) {
    setPaper(setup, paper);
    freePaper(paper);
  }
  setDefaultSetup(operation, setup);
  unref(setup);
  setExport(operation, pdf.c_str());

  Run state{&printer, &printout};
  connect(operation, "begin-print", reinterpret_cast<void*>(&BeginPrint), &state, nullptr, 0);
  connect(operation, "draw-page", reinterpret_cast<void*>(&DrawPage), &state, nullptr, 0);
  connect(operation, "end-print", reinterpret_cast<void*>(&EndPrint), &state, nullptr, 0);
  void* error = nullptr;
  const int result = run(operation, kActionExport, nullptr, &error);
  // The printer leaves its device with the printout, as wx's own run does.
  delete printout.GetDC();
  printout.SetDC(nullptr);
  unref(operation);
  return result == kResultApply && error == nullptr && wxPrinter::GetLastError() == wxPRINTER_NO_ERROR;
}

}  // namespace kestrum::testing
