// Start-up of the program.
#pragma once

#include <memory>

class ClientLibrary;

// The application title, also the window's caption (UTF-8).
extern const char kApplicationTitle[];

// Sets the title, creates the main window and runs the message loop until it
// is closed. A failure on the way is shown by the failure display and ends the
// program. Returns the exit code: 0, or 1 for a start that failed.
int RunApplication(std::shared_ptr<ClientLibrary> library = nullptr);
