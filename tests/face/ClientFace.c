/* The real Firebird client under another face: a shared library that exports
 * only what every client of the family has (no fb_interpret, as an InterBase
 * client) and forwards each entry point to libfbclient. It counts its
 * isc_interprete and isc_dsql_prepare calls (client_face_interprete_calls,
 * client_face_prepare_calls), so that a test can tell the program read an
 * error through it, and how often it prepared a statement; and it refuses
 * the next client_face_refused_prepares preparations of an UPDATE as a
 * server refuses a statement, without passing them on. Built again:
 * - FACE_WITHOUT_FETCH: one required entry point left out, for a library
 *   that loads but cannot serve;
 * - FACE_REFUSING_ROLLBACKS: the next client_face_refused_rollbacks
 *   rollbacks (every one while it is negative) refused as the server would
 *   refuse them, without being passed on, so that the transaction stays
 *   open on the server;
 * - FACE_WITH_FIREBIRD: Firebird's own entry points too (fb_cancel_operation
 *   among them, with which a connection can be cut);
 * - FACE_REFUSING_BLOCKS: every EXECUTE BLOCK refused at its preparation, as
 *   a server that does not know it (InterBase, Firebird before 2.5) refuses
 *   it; without it, client_face_refuses_blocks set non-zero does the same;
 * - FACE_WATCHING_DETACH (with FACE_WITH_FIREBIRD): a detach that waits,
 *   before it is passed on, until the test has tried to cut the connection
 *   client_face_cuts_to_wait_for more times (client_face_cut_tries, which
 *   the test counts), ten seconds at most; a cut that reaches the client
 *   meanwhile is counted (client_face_cuts_during_detach) and not passed
 *   on, since the real client would read what the detach frees.
 * It counts its isc_dsql_execute2 calls too (client_face_execute2_calls),
 * and fails one, as a call fails that never reached the server, after
 * letting client_face_execute2_before_failure through (none while it is
 * negative); it counts its commits (client_face_commit_calls), and refuses
 * one, as a database's rule refuses it, after letting
 * client_face_commits_before_refusal commits through (none while it is
 * negative), without passing it on. */
#include <string.h>

#include "tests/face/ClientForwards.h"

#define FORWARD(result, name, params, args)                 \
  result name params {                                      \
    static result(*real) params = NULL;                     \
    if (real == NULL) real = (result(*) params)Real(#name); \
    return real args;                                       \
  }

FORWARD_SHARED(FORWARD)
#ifndef FACE_WITHOUT_FETCH
FORWARD_FETCH(FORWARD)
#endif
#ifdef FACE_WITH_FIREBIRD
FORWARD_FIREBIRD(FORWARD)
#endif
#ifdef FACE_WATCHING_DETACH
#include <time.h>

int client_face_cut_tries = 0;
int client_face_cuts_to_wait_for = 0;
int client_face_cuts_during_detach = 0;
static int detaching = 0;

ISC_STATUS isc_detach_database(ISC_STATUS* s, isc_db_handle* h) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_db_handle*) = NULL;
  if (real == NULL) real = (ISC_STATUS(*)(ISC_STATUS*, isc_db_handle*))Real("isc_detach_database");
  __atomic_store_n(&detaching, 1, __ATOMIC_SEQ_CST);
  const int until =
      __atomic_load_n(&client_face_cut_tries, __ATOMIC_SEQ_CST) + client_face_cuts_to_wait_for;
  const time_t deadline = time(NULL) + 10;
  while (__atomic_load_n(&client_face_cut_tries, __ATOMIC_SEQ_CST) < until &&
         time(NULL) < deadline) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  const ISC_STATUS result = real(s, h);
  __atomic_store_n(&detaching, 0, __ATOMIC_SEQ_CST);
  return result;
}

ISC_STATUS fb_cancel_operation(ISC_STATUS* s, isc_db_handle* h, ISC_USHORT o) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_db_handle*, ISC_USHORT) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_db_handle*, ISC_USHORT))Real("fb_cancel_operation");
  if (__atomic_load_n(&detaching, __ATOMIC_SEQ_CST)) {
    __atomic_add_fetch(&client_face_cuts_during_detach, 1, __ATOMIC_SEQ_CST);
    s[0] = isc_arg_gds;
    s[1] = 0;
    s[2] = isc_arg_end;
    return 0;
  }
  return real(s, h, o);
}
#else
FORWARD_DETACH(FORWARD)
#ifdef FACE_WITH_FIREBIRD
FORWARD_CANCEL(FORWARD)
#endif
#endif

int client_face_interprete_calls = 0;
int client_face_prepare_calls = 0;
int client_face_refused_prepares = 0;
#ifdef FACE_REFUSING_BLOCKS
int client_face_refuses_blocks = 1;
#else
int client_face_refuses_blocks = 0;
#endif
int client_face_execute2_calls = 0;
int client_face_execute2_before_failure = -1;
int client_face_commit_calls = 0;

/* A refusal as the server words one: its code and its text. */
static ISC_STATUS Refuse(ISC_STATUS* s, ISC_STATUS code, const char* text) {
  s[0] = isc_arg_gds;
  s[1] = code;
  s[2] = isc_arg_string;
  s[3] = (ISC_STATUS)text;
  s[4] = isc_arg_end;
  return s[1];
}

ISC_STATUS isc_dsql_execute2(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short v,
                             const XSQLDA* in, const XSQLDA* out) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                            const XSQLDA*, const XSQLDA*) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                          const XSQLDA*, const XSQLDA*))Real("isc_dsql_execute2");
  ++client_face_execute2_calls;
  if (client_face_execute2_before_failure >= 0 && client_face_execute2_before_failure-- == 0)
    return Refuse(s, isc_random, "the test face failed the call");
  return real(s, t, st, v, in, out);
}

ISC_STATUS isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short l,
                            const ISC_SCHAR* q, unsigned short d, XSQLDA* da) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                            const ISC_SCHAR*, unsigned short, XSQLDA*) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                          const ISC_SCHAR*, unsigned short, XSQLDA*))Real("isc_dsql_prepare");
  ++client_face_prepare_calls;
  if (client_face_refuses_blocks && q != NULL && strncmp(q, "EXECUTE BLOCK", 13) == 0) {
    /* As the parser of a server that does not know the statement answers. */
    s[0] = isc_arg_gds;
    s[1] = isc_sqlerr;
    s[2] = isc_arg_number;
    s[3] = -104;
    s[4] = isc_arg_gds;
    s[5] = isc_token_err;
    s[6] = isc_arg_end;
    return s[1];
  }
  if (client_face_refused_prepares > 0 && q != NULL && strncmp(q, "UPDATE", 6) == 0) {
    --client_face_refused_prepares;
    return Refuse(s, isc_no_priv, "the test face refused the statement");
  }
  return real(s, t, st, l, q, d, da);
}

int client_face_commits_before_refusal = -1;

ISC_STATUS isc_commit_transaction(ISC_STATUS* s, isc_tr_handle* t) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_tr_handle*) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_tr_handle*))Real("isc_commit_transaction");
  ++client_face_commit_calls;
  if (client_face_commits_before_refusal < 0) return real(s, t);
  if (client_face_commits_before_refusal-- > 0) return real(s, t);
  return Refuse(s, isc_random, "the test face refused the commit");
}

ISC_LONG isc_interprete(ISC_SCHAR* b, ISC_STATUS** s) {
  static ISC_LONG (*real)(ISC_SCHAR*, ISC_STATUS**) = NULL;
  if (real == NULL) real = (ISC_LONG(*)(ISC_SCHAR*, ISC_STATUS**))Real("isc_interprete");
  ++client_face_interprete_calls;
  return real(b, s);
}

#ifdef FACE_REFUSING_ROLLBACKS
int client_face_refused_rollbacks = 0;

ISC_STATUS isc_rollback_transaction(ISC_STATUS* s, isc_tr_handle* t) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_tr_handle*) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_tr_handle*))Real("isc_rollback_transaction");
  if (client_face_refused_rollbacks == 0) return real(s, t);
  if (client_face_refused_rollbacks > 0) --client_face_refused_rollbacks;
  return Refuse(s, isc_random, "the test face refused the rollback");
}
#else
FORWARD_ROLLBACK(FORWARD)
#endif
