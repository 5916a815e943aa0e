// A statement run on its own: in a transaction of its own, started with
// `transaction_params`, committed; the text as written (PSQL among it, no
// :NAME parameters taken out).
#pragma once

#include <string>

#include "platform/StringList.h"

class TIBDatabase;

void ExecuteAlone(TIBDatabase& database, const std::string& sql,
                  const TStringList& transaction_params = {"read_committed", "rec_version",
                                                           "nowait"});
