// Connecting the window's database components with the texts of its boxes.
#include <QLineEdit>

#include "app/Unit1.h"
#include "platform/Exception.h"
#include "platform/Win1251.h"

bool TForm1::ConnectDatabase() {
  IBDatabase1.SetConnected(false);
  IBDatabase1.DatabaseName = DatabaseTextOf(edDatabase);
  const Win1251Text user = TextOf(edUser);
  const Win1251Text password = TextOf(edPassword);
  // An empty value deletes the line: an empty password box sends no password.
  IBDatabase1.Params.SetValue("user_name", user.bytes);
  IBDatabase1.Params.SetValue("password", password.bytes);
  try {
    // The connection speaks WIN1251; a name or password that has no WIN1251
    // form is refused rather than sent with substitutes.
    if (!user.exact || !password.exact)
      throw Exception("The user name or password has a character outside WIN1251");
    IBDatabase1.SetConnected(true);
    return true;
  } catch (const Exception&) {
    Notify(W1251("Не могу подключиться к базе данных!"), NoticeIcon::Error);
    return false;
  }
}
