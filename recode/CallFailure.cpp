#include "recode/CallFailure.h"

#include <algorithm>
#include <iterator>

#include "platform/Exception.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"

namespace {

// A statement that ran longer than the server lets one run is cancelled,
// and says which limit it met after the cancel's own code.
constexpr long kStatementTimeouts[] = {335545127, 335545128, 335545129};

template <std::size_t N>
bool HasAny(const EIBError& error, const long (&codes)[N]) {
  return std::any_of(std::begin(codes), std::end(codes),
                     [&](long code) { return error.HasCode(code); });
}

template <std::size_t N>
bool IsOneOf(long code, const long (&codes)[N]) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

Refusal RefusalOf(long code) {
  if (IsOneOf(code, kTakenCodes)) return Refusal::Taken;
  if (IsOneOf(code, kHeldCodes)) return Refusal::Held;
  return Refusal::Refused;
}

Refusal RefusalOf(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  if (ib_error == nullptr) return Refusal::Refused;
  if (HasAny(*ib_error, kTakenCodes)) return Refusal::Taken;
  if (HasAny(*ib_error, kHeldCodes)) return Refusal::Held;
  return Refusal::Refused;
}

CallEnd CallEndOf(const Exception& error) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  if (ib_error == nullptr) return CallEnd::Other;
  if (HasAny(*ib_error, kStatementTimeouts)) return CallEnd::Timeout;
  if (ib_error->HasCode(isc_cancelled)) return CallEnd::Cancel;
  return CallEnd::Other;
}

bool EndsTheWalk(const Exception& error, const TIBDatabase& database) {
  const auto* ib_error = dynamic_cast<const EIBError*>(&error);
  return (ib_error != nullptr && ib_error->ConnectionLost()) || database.WasCut();
}
