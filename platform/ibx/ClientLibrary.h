// The InterBase/Firebird client library, loaded at run time. The entry points
// the database components call are resolved once when the library is loaded.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <vector>

class ClientLibrary {
 public:
  // The names tried in order through the system loader.
  static const std::vector<std::string>& DefaultNames();

  // The library loaded from the first of `names` that loads. Raises Exception
  // when none loads, or when an entry point is missing (the message names it).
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

#define CLIENT_ENTRY(fn) decltype(&::fn) fn = nullptr;
  CLIENT_ENTRY(isc_attach_database)
  CLIENT_ENTRY(isc_detach_database)
  CLIENT_ENTRY(isc_drop_database)
  CLIENT_ENTRY(isc_database_info)
  CLIENT_ENTRY(isc_start_multiple)
  CLIENT_ENTRY(isc_commit_transaction)
  CLIENT_ENTRY(isc_rollback_transaction)
  CLIENT_ENTRY(isc_dsql_allocate_statement)
  CLIENT_ENTRY(isc_dsql_prepare)
  CLIENT_ENTRY(isc_dsql_describe)
  CLIENT_ENTRY(isc_dsql_execute)
  CLIENT_ENTRY(isc_dsql_execute_immediate)
  CLIENT_ENTRY(isc_dsql_fetch)
  CLIENT_ENTRY(isc_dsql_free_statement)
  CLIENT_ENTRY(isc_dsql_sql_info)
  CLIENT_ENTRY(isc_sqlcode)
  CLIENT_ENTRY(fb_interpret)
#undef CLIENT_ENTRY

 private:
  void Resolve();

  void* handle_;
  std::string name_;
};
