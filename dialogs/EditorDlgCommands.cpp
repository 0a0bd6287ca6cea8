// Commands of the main window that open the secondary dialogs and run the
// tools. Placeholders until those dialogs exist.

#include "app/CEditorDlg.h"

void CEditorDlg::OnViewDetails() {}
void CEditorDlg::OnRClickList() {}
void CEditorDlg::OnDblClickList() {}
void CEditorDlg::OnSearch() {}
void CEditorDlg::OnEditTptEntry() {}
void CEditorDlg::OnExpandRom() {}
void CEditorDlg::OnDumpToTextFile() {}
void CEditorDlg::OnHelpAbout() {}
void CEditorDlg::OnUseCompression() {}
void CEditorDlg::OnShowHelp() {}
