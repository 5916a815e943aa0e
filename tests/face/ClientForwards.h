/* The client's entry points as the test faces forward them to the real
 * libfbclient.so.2: for each, its result type, name, parameters and the
 * arguments passed on, in groups a face picks from. A face defines the
 * forwarder's form and expands the groups it exports. The compiler checks
 * the Linux face's forwarders against the declarations in ibase.h. */
#pragma once

#include <dlfcn.h>
#include <ibase.h>
#include <stdio.h>
#include <stdlib.h>

/* The real client's entry point, from the client loaded privately, so that
 * none of its symbols can be found through the face. */
static void* Real(const char* name) {
  /* Kept for the life of the process and not closed, so the entry points the forwarders cache in
     their own static pointers stay valid. Being static in a header, this function and its handle
     exist once for each source file that includes it. */
  static void* client = NULL;
  /* RTLD_NOW resolves the client's undefined functions here, so a missing dependency shows up as a
     failed load rather than in the middle of a later call. */
  if (client == NULL) client = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
  /* The lookup must go through the client's own handle. With glibc a null handle means
     RTLD_DEFAULT, a search of the global scope, which could find the face's own function of the
     same name; its forwarder would then call itself without end. Hence the test before dlsym. */
  void* entry = client ? dlsym(client, name) : NULL;
  /* One check covers both a client that did not load and a client without this entry point; the
     message is the same for both. */
  if (entry == NULL) {
    fprintf(stderr, "client face: no %s in libfbclient.so.2\n", name);
    /* The forwarders call what they get without testing it, and not each of them has a status
       vector to fill (isc_sqlcode only reads one), so there is no common way to report the failure
       to the caller. Lookup happens at an entry point's first call, so the process ends there and
       not when the face is loaded. */
    abort();
  }
  return entry;
}

/* What every client of the family exports, but for six kept apart. */
#define FORWARD_SHARED(FORWARD)                                                                  \
  FORWARD(ISC_STATUS, isc_attach_database,                                                       \
          (ISC_STATUS * s, short l, const ISC_SCHAR* n, isc_db_handle* h, short dl,              \
           const ISC_SCHAR* d),                                                                  \
          (s, l, n, h, dl, d))                                                                   \
  FORWARD(                                                                                       \
      ISC_STATUS, isc_database_info,                                                             \
      (ISC_STATUS * s, isc_db_handle * h, short il, const ISC_SCHAR* i, short rl, ISC_SCHAR* r), \
      (s, h, il, i, rl, r))                                                                      \
  FORWARD(ISC_STATUS, isc_start_multiple, (ISC_STATUS * s, isc_tr_handle * t, short c, void* v), \
          (s, t, c, v))                                                                          \
  FORWARD(ISC_STATUS, isc_dsql_allocate_statement,                                               \
          (ISC_STATUS * s, isc_db_handle * h, isc_stmt_handle * st), (s, h, st))                 \
  FORWARD(ISC_STATUS, isc_dsql_describe,                                                         \
          (ISC_STATUS * s, isc_stmt_handle * st, unsigned short v, XSQLDA* da), (s, st, v, da))  \
  FORWARD(ISC_STATUS, isc_dsql_execute,                                                          \
          (ISC_STATUS * s, isc_tr_handle * t, isc_stmt_handle * st, unsigned short v,            \
           const XSQLDA* da),                                                                    \
          (s, t, st, v, da))                                                                     \
  FORWARD(ISC_STATUS, isc_dsql_free_statement,                                                   \
          (ISC_STATUS * s, isc_stmt_handle * st, unsigned short o), (s, st, o))                  \
  FORWARD(ISC_STATUS, isc_dsql_sql_info,                                                         \
          (ISC_STATUS * s, isc_stmt_handle * st, short il, const ISC_SCHAR* i, short rl,         \
           ISC_SCHAR* r),                                                                        \
          (s, st, il, i, rl, r))                                                                 \
  FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))

/* A face that writes its own isc_dsql_prepare, to count or refuse statements or to convert
   handles, must not expand this group as well, or the function is defined twice. */
#define FORWARD_PREPARE(FORWARD)                                                      \
  FORWARD(ISC_STATUS, isc_dsql_prepare,                                               \
          (ISC_STATUS * s, isc_tr_handle * t, isc_stmt_handle * st, unsigned short l, \
           const ISC_SCHAR* q, unsigned short d, XSQLDA* da),                         \
          (s, t, st, l, q, d, da))

/* No handle is among the parameters, so even a face that converts handles can expand this as it
   is. The address of the caller's status pointer is passed on, because the client advances that
   pointer from one message to the next. */
#define FORWARD_INTERPRETE(FORWARD) \
  FORWARD(ISC_LONG, isc_interprete, (ISC_SCHAR * b, ISC_STATUS * *s), (b, s))

/* Apart from the shared group so that a face can leave it out and still load: only a lookup of
   isc_dsql_fetch then fails. */
#define FORWARD_FETCH(FORWARD)                                                        \
  FORWARD(ISC_STATUS, isc_dsql_fetch,                                                 \
          (ISC_STATUS * s, isc_stmt_handle * st, unsigned short v, const XSQLDA* da), \
          (s, st, v, da))

#define FORWARD_EXECUTE2(FORWARD)                                                     \
  FORWARD(ISC_STATUS, isc_dsql_execute2,                                              \
          (ISC_STATUS * s, isc_tr_handle * t, isc_stmt_handle * st, unsigned short v, \
           const XSQLDA* in, const XSQLDA* out),                                      \
          (s, t, st, v, in, out))

/* ClientFace.c replaces this with a counting version. With client_face_commits_before_refusal at
   1, the first commit is forwarded (1 to 0), the second refused (0 to -1), and later ones are
   forwarded again. */
#define FORWARD_COMMIT(FORWARD) \
  FORWARD(ISC_STATUS, isc_commit_transaction, (ISC_STATUS * s, isc_tr_handle * t), (s, t))

/* The handle goes by address, so the client itself clears the caller's variable once the detach
   succeeds. */
#define FORWARD_DETACH(FORWARD) \
  FORWARD(ISC_STATUS, isc_detach_database, (ISC_STATUS * s, isc_db_handle * h), (s, h))

/* Firebird's cut of a connection. */
#define FORWARD_CANCEL(FORWARD)                                                               \
  FORWARD(ISC_STATUS, fb_cancel_operation, (ISC_STATUS * s, isc_db_handle * h, ISC_USHORT o), \
          (s, h, o))

/* Expanded by ClientFace.c unless it is built to refuse rollbacks, since a refusal must return
   before the client sees the call and ends the transaction. */
#define FORWARD_ROLLBACK(FORWARD) \
  FORWARD(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS * s, isc_tr_handle * t), (s, t))

/* Firebird's own, and what only creating and dropping a database needs. */
#define FORWARD_FIREBIRD(FORWARD)                                                        \
  FORWARD(ISC_LONG, fb_interpret, (ISC_SCHAR * b, unsigned int l, const ISC_STATUS** s), \
          (b, l, s))                                                                     \
  FORWARD(ISC_STATUS, isc_drop_database, (ISC_STATUS * s, isc_db_handle * h), (s, h))    \
  FORWARD(ISC_STATUS, isc_dsql_execute_immediate,                                        \
          (ISC_STATUS * s, isc_db_handle * h, isc_tr_handle * t, unsigned short l,       \
           const ISC_SCHAR* q, unsigned short d, const XSQLDA* da),                      \
          (s, h, t, l, q, d, da))
