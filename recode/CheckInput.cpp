// The input checks of the Execute command, on the texts of the window's boxes.
#include <QLineEdit>

#include "InputChecks.h"
#include "app/Unit1.h"

bool TForm1::CheckInput() {
  const InputTexts input{DatabaseTextOf(edDatabase), TextOf(edUser).bytes, TextOf(edOldCode).bytes,
                         TextOf(edNewCode).bytes};
  if (const auto error = FirstInputError(input)) {
    Notify(*error, NoticeIcon::Error);
    return false;
  }
  return true;
}
