#include "platform/ibx/IBError.h"

#include "platform/ibx/ClientLibrary.h"

bool StatusSaysConnectionLost(const ISC_STATUS* status) {
  for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
    const ISC_STATUS kind = item[0];
    if (kind == isc_arg_gds) {
      switch (item[1]) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_att_shutdown:
        case isc_shutdown:
          return true;
        default:
          break;
      }
    }
    // Every argument takes one slot after its kind, but a counted string two.
    item += kind == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

void CheckStatus(const ClientLibrary& library, const ISC_STATUS* status) {
  if (!StatusFailed(status)) return;
  const long sql_code = library.isc_sqlcode(status);
  const long primary = static_cast<long>(status[1]);
  std::string message = library.Interpret(status);
  if (message.empty()) message = "Database error " + std::to_string(primary);
  throw EIBError(std::move(message), sql_code, primary, StatusSaysConnectionLost(status));
}
