// The Execute command: check the input, connect, rewrite the cards, disconnect.
#include "app/Unit1.h"

void TForm1::butExecuteClick(QObject* /*Sender*/) {
  if (!CheckInput()) return;
  if (!ConnectDatabase()) return;
  RecodeCards();
  IBDatabase1.SetConnected(false);
}
