#pragma once
// Printing a printout through GTK's printing into a PDF file, without a
// dialog and without a print server: the printer wx uses on GTK, its own
// printer device (Pango and cairo on GTK's print context), driven by GTK's
// export action. GTK prints without its dialog only to a real printer (it
// passes over "Print to File" when it looks for one), so the test runs the
// print operation itself, as wx does, with the action that writes a PDF.
//
#include <gtk/gtk.h>
#include <wx/cmndata.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include <string>

namespace kestrum::testing {

namespace gtk_pdf_detail {

struct Run {
  wxGtkPrinter* printer;
  wxPrintout* printout;
};

inline void BeginPrint(GtkPrintOperation* operation, GtkPrintContext* context, gpointer data) {
  auto* run = static_cast<Run*>(data);
  run->printer->BeginPrint(run->printout, operation, context);
}
inline void DrawPage(GtkPrintOperation* operation, GtkPrintContext* context, gint page, gpointer data) {
  auto* run = static_cast<Run*>(data);
  run->printer->DrawPage(run->printout, operation, context, page);
}
inline void EndPrint(GtkPrintOperation*, GtkPrintContext*, gpointer data) {
  static_cast<Run*>(data)->printout->OnEndPrinting();
}

}  // namespace gtk_pdf_detail

// Prints the printout as wx's GTK printer does after its dialog, with the
// print data's paper, orientation and resolution (its quality in dots per
// inch), into the PDF file at pdf: the device's (0, 0) is the sheet's top
// left corner, its size the sheet's. False when GTK failed.
inline bool PrintThroughGtkToPdf(wxPrintout& printout, const wxPrintData& printData, const std::string& pdf) {
  using namespace gtk_pdf_detail;

  // The settings and the page as wx's print dialog hands them to GTK.
  wxPrintData data(printData);
  data.ConvertToNative();
  wxPrintDialogData dialogData(data);
  wxGtkPrinter printer(&dialogData);
  auto* native =
      static_cast<wxGtkPrintNativeData*>(printer.GetPrintDialogData().GetPrintData().GetNativeData());
  auto* settings = static_cast<GtkPrintSettings*>(native->GetPrintConfig());
  GtkPrintOperation* operation = gtk_print_operation_new();
  gtk_print_operation_set_print_settings(operation, settings);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, gtk_print_settings_get_orientation(settings));
  if (GtkPaperSize* paper = gtk_print_settings_get_paper_size(settings)) {
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    gtk_paper_size_free(paper);
  }
  gtk_print_operation_set_default_page_setup(operation, setup);
  g_object_unref(setup);
  gtk_print_operation_set_export_filename(operation, pdf.c_str());

  Run state{&printer, &printout};
  g_signal_connect(operation, "begin-print", G_CALLBACK(&BeginPrint), &state);
  g_signal_connect(operation, "draw-page", G_CALLBACK(&DrawPage), &state);
  g_signal_connect(operation, "end-print", G_CALLBACK(&EndPrint), &state);
  GError* error = nullptr;
  const GtkPrintOperationResult result =
      gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr, &error);
  const bool failed = error != nullptr;
  if (error != nullptr) g_error_free(error);
  // The printer leaves its device with the printout, as wx's own run does.
  delete printout.GetDC();
  printout.SetDC(nullptr);
  g_object_unref(operation);
  return result == GTK_PRINT_OPERATION_RESULT_APPLY && !failed &&
         wxPrinter::GetLastError() == wxPRINTER_NO_ERROR;
}

}  // namespace kestrum::testing
