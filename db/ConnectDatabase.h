// Connecting the database component with the texts the operator typed.
#pragma once

#include <string>

#include "platform/System.h"
#include "platform/Win1251.h"

class TIBDatabase;

// Closes an attachment left over, sets DatabaseName to `database` and the
// "user_name" and "password" lines of Params to the credentials (an empty
// value deletes its line, so an empty password sends no password), then
// attaches. Returns false when the attachment could not be made, or when the
// user name or password has a character with no WIN1251 form, or the
// database a character with no form in the machine's file names (each
// refused rather than sent with substitutes, which would name another user
// or file); the connection is then closed. A failure before the attach is
// tried (closing the left-over attachment) leaves as an exception.
bool OpenConnection(TIBDatabase& database, const System::FileName& database_text,
                    const Win1251Text& user, const Win1251Text& password);
