/* The real Firebird client under the face of a client whose handles are
 * pointers, as InterBase's are in a 64-bit program: it exports only what
 * every client of the family has, takes and gives every handle as 64 bits,
 * reads a transaction existence block with a 64-bit length, and forwards to
 * libfbclient, whose handles are 32 bits. Every handle it gives has bits set
 * in its upper half, so that a caller who kept only 32 bits of one hands
 * back a handle the face refuses, as such a client would. */
#include <stdint.h>

#include "tests/face/ClientForwards.h"

typedef uint64_t WideHandle;

static const WideHandle kTag = (WideHandle)0x5EC0CAFEu << 32;

static WideHandle Widen(FB_API_HANDLE real) { return real ? kTag | real : 0; }

/* The client's handle for a wide one; 0 when it is not one this face gave. */
static int Narrow(const WideHandle* wide, FB_API_HANDLE* real) {
  if (*wide != 0 && (*wide & 0xFFFFFFFF00000000u) != kTag) return 0;
  *real = (FB_API_HANDLE)(*wide & 0xFFFFFFFFu);
  return 1;
}

static ISC_STATUS Refuse(ISC_STATUS* s, ISC_STATUS code) {
  s[0] = isc_arg_gds;
  s[1] = code;
  s[2] = isc_arg_end;
  return code;
}

#define REAL(result, name, params)    \
  static result(*real) params = NULL; \
  if (real == NULL) real = (result(*) params)Real(#name)

/* The caller's handle storage is read and written as 64 bits. */
#define WIDE(handle) ((WideHandle*)(void*)(handle))

#define NARROW(wide, real, code) \
  FB_API_HANDLE real;            \
  if (!Narrow(WIDE(wide), &real)) return Refuse(s, code)

ISC_STATUS isc_attach_database(ISC_STATUS* s, short l, const ISC_SCHAR* n, isc_db_handle* h,
                               short dl, const ISC_SCHAR* d) {
  REAL(ISC_STATUS, isc_attach_database,
       (ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*, short, const ISC_SCHAR*));
  NARROW(h, db, isc_bad_db_handle);
  const ISC_STATUS result = real(s, l, n, &db, dl, d);
  *WIDE(h) = Widen(db);
  return result;
}

ISC_STATUS isc_detach_database(ISC_STATUS* s, isc_db_handle* h) {
  REAL(ISC_STATUS, isc_detach_database, (ISC_STATUS*, isc_db_handle*));
  NARROW(h, db, isc_bad_db_handle);
  const ISC_STATUS result = real(s, &db);
  *WIDE(h) = Widen(db);
  return result;
}

ISC_STATUS isc_database_info(ISC_STATUS* s, isc_db_handle* h, short il, const ISC_SCHAR* i,
                             short rl, ISC_SCHAR* r) {
  REAL(ISC_STATUS, isc_database_info,
       (ISC_STATUS*, isc_db_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*));
  NARROW(h, db, isc_bad_db_handle);
  return real(s, &db, il, i, rl, r);
}

/* A transaction existence block as a client with pointer-wide handles and a
 * 64-bit long reads it, and as the real client does. */
struct WideTeb {
  WideHandle* database;
  int64_t tpb_length;
  const char* tpb;
};
struct RealTeb {
  isc_db_handle* database;
  ISC_LONG tpb_length;
  const char* tpb;
};

ISC_STATUS isc_start_multiple(ISC_STATUS* s, isc_tr_handle* t, short c, void* v) {
  REAL(ISC_STATUS, isc_start_multiple, (ISC_STATUS*, isc_tr_handle*, short, void*));
  const struct WideTeb* wide = v;
  if (c != 1 || wide->tpb_length < 0 || wide->tpb_length > 65535)
    return Refuse(s, isc_bad_tpb_form);
  NARROW(wide->database, db, isc_bad_db_handle);
  NARROW(t, tr, isc_bad_trans_handle);
  struct RealTeb teb = {&db, (ISC_LONG)wide->tpb_length, wide->tpb};
  const ISC_STATUS result = real(s, &tr, 1, &teb);
  *WIDE(t) = Widen(tr);
  return result;
}

#define END_TRANSACTION(name)                              \
  ISC_STATUS name(ISC_STATUS* s, isc_tr_handle* t) {       \
    REAL(ISC_STATUS, name, (ISC_STATUS*, isc_tr_handle*)); \
    NARROW(t, tr, isc_bad_trans_handle);                   \
    const ISC_STATUS result = real(s, &tr);                \
    *WIDE(t) = Widen(tr);                                  \
    return result;                                         \
  }
END_TRANSACTION(isc_commit_transaction)
END_TRANSACTION(isc_rollback_transaction)

ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS* s, isc_db_handle* h, isc_stmt_handle* st) {
  REAL(ISC_STATUS, isc_dsql_allocate_statement, (ISC_STATUS*, isc_db_handle*, isc_stmt_handle*));
  NARROW(h, db, isc_bad_db_handle);
  NARROW(st, stmt, isc_bad_stmt_handle);
  const ISC_STATUS result = real(s, &db, &stmt);
  *WIDE(st) = Widen(stmt);
  return result;
}

ISC_STATUS isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short l,
                            const ISC_SCHAR* q, unsigned short d, XSQLDA* da) {
  REAL(ISC_STATUS, isc_dsql_prepare,
       (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const ISC_SCHAR*,
        unsigned short, XSQLDA*));
  NARROW(t, tr, isc_bad_trans_handle);
  NARROW(st, stmt, isc_bad_stmt_handle);
  return real(s, &tr, &stmt, l, q, d, da);
}

ISC_STATUS isc_dsql_describe(ISC_STATUS* s, isc_stmt_handle* st, unsigned short v, XSQLDA* da) {
  REAL(ISC_STATUS, isc_dsql_describe, (ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*));
  NARROW(st, stmt, isc_bad_stmt_handle);
  return real(s, &stmt, v, da);
}

ISC_STATUS isc_dsql_execute(ISC_STATUS* s, isc_tr_handle* t, isc_stmt_handle* st, unsigned short v,
                            const XSQLDA* da) {
  REAL(ISC_STATUS, isc_dsql_execute,
       (ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*));
  NARROW(t, tr, isc_bad_trans_handle);
  NARROW(st, stmt, isc_bad_stmt_handle);
  return real(s, &tr, &stmt, v, da);
}

ISC_STATUS isc_dsql_fetch(ISC_STATUS* s, isc_stmt_handle* st, unsigned short v, const XSQLDA* da) {
  REAL(ISC_STATUS, isc_dsql_fetch, (ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*));
  NARROW(st, stmt, isc_bad_stmt_handle);
  return real(s, &stmt, v, da);
}

ISC_STATUS isc_dsql_free_statement(ISC_STATUS* s, isc_stmt_handle* st, unsigned short o) {
  REAL(ISC_STATUS, isc_dsql_free_statement, (ISC_STATUS*, isc_stmt_handle*, unsigned short));
  NARROW(st, stmt, isc_bad_stmt_handle);
  const ISC_STATUS result = real(s, &stmt, o);
  *WIDE(st) = Widen(stmt);
  return result;
}

ISC_STATUS isc_dsql_sql_info(ISC_STATUS* s, isc_stmt_handle* st, short il, const ISC_SCHAR* i,
                             short rl, ISC_SCHAR* r) {
  REAL(ISC_STATUS, isc_dsql_sql_info,
       (ISC_STATUS*, isc_stmt_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*));
  NARROW(st, stmt, isc_bad_stmt_handle);
  return real(s, &stmt, il, i, rl, r);
}

#define FORWARD(result, name, params, args)                 \
  result name params {                                      \
    static result(*real) params = NULL;                     \
    if (real == NULL) real = (result(*) params)Real(#name); \
    return real args;                                       \
  }
FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))
FORWARD_INTERPRETE(FORWARD)
