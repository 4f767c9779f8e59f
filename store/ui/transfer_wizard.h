#pragma once
// The send-files wizard (text 1900 "Send Files"): three pages behind Back,
// Next / Finish and Cancel. Page 1 (dialog 283) chooses the files, page 2
// (284) where they go, page 3 (287) the addresses and subject of an e-mail.
// The rules are those of store/transfer_wizard.h; the pages only show them.
//
// The main frame's Send Files command sets m_bBusy, then:
//
//   CTransferPropertySheet sheet(this, store, inputs);   // figures from the navigator
//   sheet.ShowModal();
//   switch (sheet.Result()) {
//     case kWizardToFolder: case kWizardToStick:         // the copy worker:
//       // OnTransferToFolder(target, result, sheet.Selection().omitSent,
//       //                    sheet.Selection().related, sheet.Selection().idToSend)
//     case kWizardByEmail:                               // the mail worker:
//       // sheet.Mail(), AttachmentPaths(sheet.List().records), sheet.List().ids
//   }
//
// The sheet clears the busy flag when it is cancelled, closed or destroyed.
// It sends nothing and changes no stored file; its lists are copies of the
// index's records, valid after any rebuild.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

#include "store/transfer_wizard.h"

class CFileStore;
class CTransferPropertySheet;

// Page 1: which files.
class CTransferWizzardDlg1 : public wxPanel {
 public:
  CTransferWizzardDlg1(CTransferPropertySheet* sheet, wxWindow* parent, const TransferWizardInputs& inputs);
  void OnSetActive(bool cameBack);
  bool OnWizardNext(SendSelection& out);
  TransferPage1& Model() { return m_model; }

  wxStaticText* Heading() const { return m_heading; }
  wxRadioButton* All() const { return m_all; }
  wxRadioButton* Selected() const { return m_selected; }
  wxRadioButton* Related() const { return m_related; }
  wxCheckBox* Omit() const { return m_omit; }
  wxStaticText* Count() const { return m_count; }

 private:
  void Apply();

  CTransferPropertySheet* m_sheet;
  TransferPage1 m_model;
  wxStaticText* m_heading;
  wxRadioButton* m_all;
  wxRadioButton* m_selected;
  wxRadioButton* m_related;
  wxCheckBox* m_omit;
  wxStaticText* m_count;
};

// Page 2: where to.
class CTransferWizzardDlg2 : public wxPanel {
 public:
  CTransferWizzardDlg2(CTransferPropertySheet* sheet, wxWindow* parent, const std::string& settingsFile);
  void OnSetActive(unsigned files);
  TransferPage2& Model() { return m_model; }

  wxStaticText* Text() const { return m_text; }
  wxRadioButton* Email() const { return m_email; }
  wxRadioButton* Folder() const { return m_folder; }
  wxRadioButton* Stick() const { return m_stick; }

 private:
  void Apply();
  void ApplyControls();

  CTransferPropertySheet* m_sheet;
  TransferPage2 m_model;
  wxStaticText* m_text;
  wxStaticText* m_heading;
  wxRadioButton* m_email;
  wxRadioButton* m_folder;
  wxRadioButton* m_stick;
};

// Page 3: the e-mail.
class CTransferWizzardDlg3 : public wxPanel {
 public:
  CTransferWizzardDlg3(CTransferPropertySheet* sheet, wxWindow* parent, const std::string& settingsFile);
  void OnSetActive(CFileStore& store, const SendSelection& selection);
  int OnWizardFinish();
  TransferPage3& Model() { return m_model; }

  wxStaticText* Text() const { return m_text; }
  wxTextCtrl* From() const { return m_from; }
  wxTextCtrl* To() const { return m_to; }
  wxTextCtrl* Subject() const { return m_subject; }
  wxTextCtrl* Files() const { return m_files; }

 private:
  void Apply();

  CTransferPropertySheet* m_sheet;
  TransferPage3 m_model;
  wxStaticText* m_text;
  wxTextCtrl* m_from;
  wxTextCtrl* m_to;
  wxTextCtrl* m_subject;
  wxTextCtrl* m_files;
};

class CTransferPropertySheet : public wxDialog {
 public:
  // caption: text 1900 by default. settingsFile: where the last destination
  // and the e-mail settings are read (the program's by default).
  CTransferPropertySheet(wxWindow* parent, CFileStore& store, const TransferWizardInputs& inputs,
                         const std::string& caption = {}, const std::string& settingsFile = {});
  ~CTransferPropertySheet() override;

  // The buttons a page enables: kWizardBack, kWizardNext, kWizardFinish
  // (Finish takes Next's place); 0 disables all three.
  void SetWizardButtons(unsigned flags);

  // 0 (nothing to do), kWizardToFolder, kWizardToStick or kWizardByEmail;
  // 0 until a Finish sets it.
  int Result() const { return m_result; }
  // True once the wizard ended (Finish or Cancel), modal or not.
  bool Ended() const { return m_ended; }
  const SendSelection& Selection() const { return m_selection; }
  // For e-mail: the files (copies of their records) and the mail fields.
  const SendList& List() const { return m_page3->Model().List(); }
  const MailFields& Mail() const { return m_page3->Model().Mail(); }

  int CurrentPage() const { return m_book->GetSelection(); }
  CTransferWizzardDlg1* Page1() const { return m_page1; }
  CTransferWizzardDlg2* Page2() const { return m_page2; }
  CTransferWizzardDlg3* Page3() const { return m_page3; }
  wxButton* BackButton() const { return m_back; }
  wxButton* NextButton() const { return m_next; }
  wxButton* FinishButton() const { return m_finish; }
  wxButton* CancelButton() const { return m_cancel; }

 private:
  void ShowPage(int page);
  void OnBack();
  void OnNext();
  void OnFinish();
  void OnCancel();
  void End(int code);
  static void ClearBusy();

  CFileStore& m_store;
  TransferWizardInputs m_inputs;
  wxSimplebook* m_book;
  CTransferWizzardDlg1* m_page1;
  CTransferWizzardDlg2* m_page2;
  CTransferWizzardDlg3* m_page3;
  wxButton* m_back;
  wxButton* m_next;
  wxButton* m_finish;
  wxButton* m_cancel;
  unsigned m_buttons = 0;
  bool m_cameBack = false;
  bool m_ended = false;
  int m_result = kWizardNothing;
  SendSelection m_selection;
};
