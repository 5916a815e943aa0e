/* The real Firebird client under another face: a shared library that
 * forwards each entry point it exports to libfbclient, loaded privately so
 * that none of the client's other symbols can be found through this library.
 * The compiler checks each forwarder against the declaration in ibase.h.
 *
 * By default it exports only what every client of the family has (no
 * fb_interpret, as an InterBase client). Built again:
 * - FACE_WITHOUT_FETCH: one required entry point left out, for a library
 *   that loads but cannot serve;
 * - FACE_REFUSING_ROLLBACKS: Firebird's own entry points too, and the next
 *   client_face_refused_rollbacks rollbacks (every one while it is negative)
 *   refused as the server would refuse them, without being passed on, so
 *   that the transaction stays open on the server. */
#include <dlfcn.h>
#include <ibase.h>
#include <stdio.h>
#include <stdlib.h>

static void* Real(const char* name) {
  static void* client = NULL;
  if (client == NULL) client = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
  void* entry = client ? dlsym(client, name) : NULL;
  if (entry == NULL) {
    fprintf(stderr, "client face: no %s in libfbclient.so.2\n", name);
    abort();
  }
  return entry;
}

#define FORWARD(result, name, params, args)                 \
  result name params {                                      \
    static result(*real) params = NULL;                     \
    if (real == NULL) real = (result(*) params)Real(#name); \
    return real args;                                       \
  }

FORWARD(ISC_STATUS, isc_attach_database,
        (ISC_STATUS * s, short l, const ISC_SCHAR* n, isc_db_handle* h, short dl,
         const ISC_SCHAR* d),
        (s, l, n, h, dl, d))
FORWARD(ISC_STATUS, isc_detach_database, (ISC_STATUS * s, isc_db_handle* h), (s, h))
FORWARD(ISC_STATUS, isc_database_info,
        (ISC_STATUS * s, isc_db_handle* h, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r),
        (s, h, il, i, rl, r))
FORWARD(ISC_STATUS, isc_start_multiple, (ISC_STATUS * s, isc_tr_handle* t, short c, void* v),
        (s, t, c, v))
FORWARD(ISC_STATUS, isc_commit_transaction, (ISC_STATUS * s, isc_tr_handle* t), (s, t))
#ifdef FACE_REFUSING_ROLLBACKS
int client_face_refused_rollbacks = 0;

ISC_STATUS isc_rollback_transaction(ISC_STATUS* s, isc_tr_handle* t) {
  static ISC_STATUS (*real)(ISC_STATUS*, isc_tr_handle*) = NULL;
  if (real == NULL)
    real = (ISC_STATUS(*)(ISC_STATUS*, isc_tr_handle*))Real("isc_rollback_transaction");
  if (client_face_refused_rollbacks == 0) return real(s, t);
  if (client_face_refused_rollbacks > 0) --client_face_refused_rollbacks;
  s[0] = isc_arg_gds;
  s[1] = isc_random;
  s[2] = isc_arg_string;
  s[3] = (ISC_STATUS) "the test face refused the rollback";
  s[4] = isc_arg_end;
  return s[1];
}
#else
FORWARD(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS * s, isc_tr_handle* t), (s, t))
#endif
FORWARD(ISC_STATUS, isc_dsql_allocate_statement,
        (ISC_STATUS * s, isc_db_handle* h, isc_stmt_handle* st), (s, h, st))
FORWARD(ISC_STATUS, isc_dsql_prepare,
        (ISC_STATUS * s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short l,
         const ISC_SCHAR* q, unsigned short d, XSQLDA* da),
        (s, t, st, l, q, d, da))
FORWARD(ISC_STATUS, isc_dsql_describe,
        (ISC_STATUS * s, isc_stmt_handle* st, unsigned short v, XSQLDA* da), (s, st, v, da))
FORWARD(ISC_STATUS, isc_dsql_execute,
        (ISC_STATUS * s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short v, const XSQLDA* da),
        (s, t, st, v, da))
#ifndef FACE_WITHOUT_FETCH
FORWARD(ISC_STATUS, isc_dsql_fetch,
        (ISC_STATUS * s, isc_stmt_handle* st, unsigned short v, const XSQLDA* da), (s, st, v, da))
#endif
FORWARD(ISC_STATUS, isc_dsql_free_statement,
        (ISC_STATUS * s, isc_stmt_handle* st, unsigned short o), (s, st, o))
FORWARD(ISC_STATUS, isc_dsql_sql_info,
        (ISC_STATUS * s, isc_stmt_handle* st, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r),
        (s, st, il, i, rl, r))
FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))
FORWARD(ISC_LONG, isc_interprete, (ISC_SCHAR * b, ISC_STATUS** s), (b, s))

#ifdef FACE_REFUSING_ROLLBACKS
FORWARD(ISC_LONG, fb_interpret, (ISC_SCHAR * b, unsigned int l, const ISC_STATUS** s), (b, l, s))
FORWARD(ISC_STATUS, fb_cancel_operation, (ISC_STATUS * s, isc_db_handle* h, ISC_USHORT o),
        (s, h, o))
#endif
