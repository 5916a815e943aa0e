// The InterBase/Firebird client library, loaded at run time. Every client of
// the family (Firebird's fbclient, InterBase's gds32) serves: the entry
// points the components need are the ones the family shares, resolved once
// when the library is loaded.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

// The entry points every client of the family exports, without which the
// components cannot work.
#define CLIENT_REQUIRED_ENTRY_POINTS(X) \
  X(isc_attach_database)                \
  X(isc_detach_database)                \
  X(isc_database_info)                  \
  X(isc_start_multiple)                 \
  X(isc_commit_transaction)             \
  X(isc_rollback_transaction)           \
  X(isc_dsql_allocate_statement)        \
  X(isc_dsql_prepare)                   \
  X(isc_dsql_describe)                  \
  X(isc_dsql_execute)                   \
  X(isc_dsql_fetch)                     \
  X(isc_dsql_free_statement)            \
  X(isc_dsql_sql_info)                  \
  X(isc_sqlcode)                        \
  X(isc_interprete)

// Resolved where the library has them: Firebird's bounded reading of an
// error, its way to cut a connection the server will not let go of and its
// say over its own shutdown, the execute that answers with a row in the
// same call (without it, the walk takes the per-card transactions), and
// what only creating and dropping a database needs.
#define CLIENT_OPTIONAL_ENTRY_POINTS(X) \
  X(fb_interpret)                       \
  X(isc_dsql_execute2)                  \
  X(fb_cancel_operation)                \
  X(fb_shutdown_callback)               \
  X(isc_drop_database)                  \
  X(isc_dsql_execute_immediate)

class ClientLibrary {
 public:
  // The names tried in order through the system loader.
  static const std::vector<std::string>& DefaultNames();

  // The library loaded from the first of `names` that loads and has every
  // required entry point; one that lacks one is released and the next name
  // tried. Raises Exception when none serves: the install message when none
  // loaded, otherwise a message naming the last library that loaded and the
  // entry point it lacks.
  static std::shared_ptr<ClientLibrary> Load(const std::vector<std::string>& names);

  // The library from DefaultNames(), loaded on first use and kept.
  static std::shared_ptr<ClientLibrary> Default();

  struct Key {
   private:
    Key() = default;
    friend class ClientLibrary;
  };
  ClientLibrary(Key, void* handle, std::string name);
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;
  ~ClientLibrary();

  const std::string& LoadedName() const { return name_; }

  // isc_interprete is marked deprecated in Firebird's header, but it is the
  // one reading of an error that every client of the family has.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define CLIENT_ENTRY_POINTER(fn) decltype(&::fn) fn = nullptr;
  CLIENT_REQUIRED_ENTRY_POINTS(CLIENT_ENTRY_POINTER)
  CLIENT_OPTIONAL_ENTRY_POINTS(CLIENT_ENTRY_POINTER)
#undef CLIENT_ENTRY_POINTER
#pragma GCC diagnostic pop

  // The error text of a status vector, one line per message.
  std::string Interpret(const ISC_STATUS* status) const;

  // Firebird's client ends every connection of the process when the process
  // gets SIGINT or SIGTERM, leaving the process running on dead ones. Told
  // this, it leaves them be: the program ends its connections itself, in
  // order, when it is told to end.
  void KeepConnectionsOnSignals() const;

 private:
  // The first required entry point the library lacks, or nothing.
  const char* Resolve();

  void* handle_;
  std::string name_;
};
