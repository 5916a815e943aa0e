// What a failed call of the card walk says: whether the walk can go on at
// all, what ended a batch's call, and why a card was not changed. The
// block on the server sorts its cards' refusals by the same codes.
#pragma once

#include <span>

class Exception;
class TIBDatabase;

// Why a card kept its old number, as the operator is told it.
enum class Refusal {
  Taken,    // its new number is another card's (a unique or primary key)
  Held,     // another user's transaction has it (a lock, an update conflict, a deadlock)
  Refused,  // the database refused it (a check, a foreign key, a trigger, anything else)
};

// The error codes by which a card's new number is taken: a unique or
// primary key's constraint, a unique index.
inline constexpr long kTakenCodes[] = {335544665, 335544349};
// The codes by which another transaction holds a card: a lock on a no-wait
// transaction, a deadlock (what Firebird reports for a record another
// active transaction changed), an update conflict, a lock's timeout.
inline constexpr long kHeldCodes[] = {335544345, 335544336, 335544451, 335544510};

// Why the database refused a card, by the codes of its error.
Refusal RefusalOf(const Exception& error);
Refusal RefusalOf(long code);

// What ended a call that failed on a live connection.
enum class CallEnd {
  Timeout,  // the server's statement timeout (Firebird 4's StatementTimeout)
  Cancel,   // another attachment cancelled it (a DBA, through MON$STATEMENTS)
  Other,    // anything else: the call itself failed
};
CallEnd CallEndOf(const Exception& error);

// A failure no card's answer is: the connection lost, or cut by the
// program (the silent-server watch, a stop that waited too long). The walk
// ends there.
bool EndsTheWalk(const Exception& error, const TIBDatabase& database);
