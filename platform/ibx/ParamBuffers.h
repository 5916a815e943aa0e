// The parameter buffers that reach the client library: the database
// parameter buffer of an attach and the transaction parameter buffer of a
// start, each built from a component's Params lines in list order.
#pragma once

#include <string>
#include <string_view>

#include "platform/StringList.h"

// Lower case, with a leading "isc_dpb_" or "isc_tpb_" (given as `prefix`) removed.
std::string ParamItemName(std::string_view name, std::string_view prefix);

// isc_dpb_version1, then one counted string per "name=value" line. Raises
// EIBClientError for a name with no string item or a value over 255 bytes;
// the message names the parameter, never its value.
std::string BuildDatabaseParams(const TStringList& params);

// isc_tpb_version3, then one item per line. Raises EIBClientError for a line
// with no transaction item.
std::string BuildTransactionParams(const TStringList& params);
