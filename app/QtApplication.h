// Start-up of the program.
#pragma once

#include <string>
#include <vector>

#include "command/CommandLine.h"
#include "command/FailureDisplay.h"

class QIcon;

// The application icon, in every size it is drawn in.
QIcon ApplicationIcon();

// Sets the title, creates the main window with its database components
// (loading the client library from `library_names`), fills the boxes the
// command line names, and runs the message loop until the window is
// closed. A failure on the way is shown by the failure display and ends the
// program. Returns the exit code: 0, or 1 for a start that failed.
int RunApplication(const std::vector<std::string>& library_names, const CommandLine& line = {});
