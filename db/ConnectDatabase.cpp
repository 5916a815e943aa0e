/*
 * Closes the connection, stores the new texts, then attaches; the stored texts stay in the
 * component even when the result is false.
 */
#include "db/ConnectDatabase.h"

#include "platform/Exception.h"
#include "platform/ibx/IBDatabase.h"

bool OpenConnection(TIBDatabase& database, const System::FileName& database_text,
                    const Win1251Text& user, const Win1251Text& password) {
  database.SetConnected(false);
  database.DatabaseName = database_text.bytes;
  database.Params.SetValue("user_name", user.bytes);
  database.Params.SetValue("password", password.bytes);
  if (!user.exact || !password.exact || !database_text.exact) return false;
  // Only an Exception from the attach becomes false; any other type passes to the caller.
  try {
    database.SetConnected(true);
    return true;
  } catch (const Exception&) {
    return false;
  }
}
