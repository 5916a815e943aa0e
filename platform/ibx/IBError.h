// Failures of the client library, carried as exceptions of the Exception family.
#pragma once

#include <ibase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exception.h"

class ClientLibrary;

// An error status returned by the client library: the server's message (all
// lines of the status vector), its SQLCODE, the primary error code and every
// error code of the status in order (the primary first).
class EIBError : public Exception {
 public:
  EIBError(std::string message, long sql_code, long ib_error_code, bool connection_lost = false,
           std::vector<long> codes = {})
      : Exception(std::move(message)),
        sql_code_(sql_code),
        ib_error_code_(ib_error_code),
        connection_lost_(connection_lost),
        codes_(std::move(codes)) {
    if (codes_.empty()) codes_.push_back(ib_error_code_);
  }

  long SQLCode() const { return sql_code_; }
  long IBErrorCode() const { return ib_error_code_; }
  // Whether the status holds `code` anywhere: a cancel says why only in a
  // code after its first (a statement timeout, say).
  bool HasCode(long code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
  }
  // True when the status says the connection to the database is gone (network
  // failure, server or database shutdown): nothing more can be done on it.
  bool ConnectionLost() const { return connection_lost_; }

 private:
  long sql_code_;
  long ib_error_code_;
  bool connection_lost_;
  std::vector<long> codes_;
};

// A request the components refuse on their own, before reaching the library.
class EIBClientError : public Exception {
 public:
  using Exception::Exception;
};

// True when the status vector holds an error. Every call gets a zeroed
// vector of its own, so that nothing of an earlier call can read as its own.
inline bool StatusFailed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// True when the status says the connection to the database is gone.
bool StatusSaysConnectionLost(const ISC_STATUS* status);

// Raises EIBError built from the status vector when it holds an error.
void CheckStatus(const ClientLibrary& library, const ISC_STATUS* status);
