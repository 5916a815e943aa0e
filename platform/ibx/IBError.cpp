/*
 * Turns a client status vector into an EIBError, or into nothing when it holds no error. The
 * vector is walked for its codes, and these decide whether the connection counts as lost.
 */
#include "platform/ibx/IBError.h"

#include "platform/ibx/ClientLibrary.h"

namespace {

// The error codes of a status vector, in order.
std::vector<long> StatusCodes(const ISC_STATUS* status) {
  std::vector<long> codes;
  // A code followed by one string argument fills four slots and yields one entry; a zeroed vector
  // yields none.
  for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
    const ISC_STATUS kind = item[0];
    if (kind == isc_arg_gds) codes.push_back(static_cast<long>(item[1]));
    // Every argument takes one slot after its kind, but a counted string two.
    item += kind == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

bool SaysConnectionLost(const std::vector<long>& codes) {
  // A loss counts at any position, not just the first. Callers release handles on this answer, so
  // a code added here changes what they let go of.
  for (const long code : codes) {
    switch (code) {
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
  return false;
}

}  // namespace

bool StatusSaysConnectionLost(const ISC_STATUS* status) {
  return SaysConnectionLost(StatusCodes(status));
}

void CheckStatus(const ClientLibrary& library, const ISC_STATUS* status) {
  if (!StatusFailed(status)) return;
  const long sql_code = library.isc_sqlcode(status);
  const long primary = static_cast<long>(status[1]);
  std::string message = library.Interpret(status);
  if (message.empty()) message = "Database error " + std::to_string(primary);
  std::vector<long> codes = StatusCodes(status);
  const bool lost = SaysConnectionLost(codes);
  // The loss is worked out beforehand because codes is moved away in this argument list.
  throw EIBError(std::move(message), sql_code, primary, lost, std::move(codes));
}
