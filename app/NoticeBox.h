// Notices as real modal message boxes.
#pragma once

class QMessageBox;
struct Notice;

// Makes every notice a modal message box: the notice's title, the critical
// or the information icon, one OK button, every window of the program
// blocked while it is open.
void InstallMessageBoxNotices();

// Builds the box of a notice (shown by InstallMessageBoxNotices' sink).
void SetUpNoticeBox(QMessageBox& box, const Notice& notice);
