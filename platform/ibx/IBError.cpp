#include "IBError.h"

#include "ClientLibrary.h"

void CheckStatus(const ClientLibrary& library, const ISC_STATUS* status) {
  if (!StatusFailed(status)) return;
  const long sql_code = library.isc_sqlcode(status);
  const long primary = static_cast<long>(status[1]);
  std::string message;
  const ISC_STATUS* cursor = status;
  char line[1024];
  while (library.fb_interpret(line, sizeof line, &cursor) > 0) {
    if (!message.empty()) message += '\n';
    message += line;
  }
  if (message.empty()) message = "Database error " + std::to_string(primary);
  throw EIBError(std::move(message), sql_code, primary);
}
