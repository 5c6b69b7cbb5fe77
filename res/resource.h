// Resource ids of Twinmirror: dialogs, icons and the controls of each dialog.
#ifndef TWINMIRROR_RES_RESOURCE_H
#define TWINMIRROR_RES_RESOURCE_H

// Dialogs
#define IDD_MAIN 102
#define IDD_PROGRESS 103
#define IDD_SLOT_SETTINGS 104

// Icons
#define IDI_APP 101

// Main window (dialog 102)
#define IDC_SOURCE_PATH 1001
#define IDC_DEST_PATH 1002
#define IDC_DIFF_PATH 1003
#define IDC_SUBFOLDERS 1004
#define IDC_COMPARE 1005
#define IDC_WRITE_LOG 1006
#define IDC_CLEAR_DIFF 1007
#define IDC_EXECUTE 1008
#define IDC_EXIT 1009
#define IDC_SLOT0 1010
#define IDC_SLOT1 1011
#define IDC_SLOT2 1012
#define IDC_SLOT3 1013
#define IDC_SLOT4 1014
#define IDC_SLOT5 1015
#define IDC_SLOT6 1016
#define IDC_SLOT7 1017
#define IDC_SLOT8 1018
#define IDC_SLOT9 1019
#define IDC_CLEAR_SLOT 1024

// The main window's system menu: its own item (below 0xF000, the low four
// bits clear, as system-menu commands must be)
#define IDM_PREVIEW 0x0110
#define IDM_SLOT_SETTINGS 0x0120

// Progress window (dialog 103)
#define IDC_REPORT 1020
#define IDC_PROGRESS_BUTTON 1021
#define IDC_OVERALL_BAR 1022
#define IDC_FILE_BAR 1023
#define IDC_STATUS 1025

// A slot's settings (dialog 104); OK and Cancel are IDOK and IDCANCEL
#define IDC_VERSIONS 1030
#define IDC_KEEP_DAYS 1031
#define IDC_EXCLUDE 1032
#define IDC_IGNORE_HOUR_SHIFT 1033

#endif
