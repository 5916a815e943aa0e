// Start-up of the program on Windows.
#pragma once

#include <string>
#include <vector>

#include "command/CommandLine.h"
#include "command/FailureDisplay.h"

// Makes every notice a modal message box: the notice's title, the error or
// the information icon, one OK button, the program's windows disabled while
// it is open.
void InstallMessageBoxNotices();

// Creates the main window with its database components (loading the client
// library from `library_names`), fills the boxes the command line names
// (its texts in UTF-8), and runs the message loop until the window is
// closed. A failure on the way is shown by the failure display and ends the
// program. Returns the exit code: 0, or 1 for a start that failed.
int RunApplication(const std::vector<std::string>& library_names, const CommandLine& line = {});
