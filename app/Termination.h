// Ending the Linux program when the system asks: SIGTERM, SIGINT and
// SIGHUP (a shutdown, Ctrl+C in a terminal, a logout) end it cleanly. Idle,
// the message loop quits at once; a running command sees the request at
// its next paint, stops after the batch or card in flight (a call that goes
// on is cut), disconnects, and the loop quits after it.
#pragma once

// Installs the handlers; call once the application object exists.
void InstallTerminationHandlers();

// True once the program has been told to end.
bool TerminationRequested();
