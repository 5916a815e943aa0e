// Owners of the client library's handles. Each handle is released when its
// owner goes; errors on that path are dropped, since a destructor must not
// throw. The explicit operations raise EIBError.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>

class ClientLibrary;

class AttachmentHandle {
 public:
  explicit AttachmentHandle(std::shared_ptr<ClientLibrary> library)
      : library_(std::move(library)) {}
  AttachmentHandle(const AttachmentHandle&) = delete;
  AttachmentHandle& operator=(const AttachmentHandle&) = delete;
  ~AttachmentHandle();

  void Attach(const std::string& name, const std::string& dpb);
  // Detaches; the handle is released even when the library reports an error.
  void Detach();
  // Drops the database and releases the handle.
  void Drop();

  explicit operator bool() const { return handle_ != 0; }
  isc_db_handle* get() { return &handle_; }
  const ClientLibrary& Library() const { return *library_; }
  const std::shared_ptr<ClientLibrary>& SharedLibrary() const { return library_; }

 private:
  std::shared_ptr<ClientLibrary> library_;
  isc_db_handle handle_ = 0;
};

class TransactionHandle {
 public:
  explicit TransactionHandle(std::shared_ptr<ClientLibrary> library)
      : library_(std::move(library)) {}
  TransactionHandle(const TransactionHandle&) = delete;
  TransactionHandle& operator=(const TransactionHandle&) = delete;
  ~TransactionHandle();

  void Start(AttachmentHandle& attachment, const std::string& tpb);
  // Commits; on failure the transaction stays active, for a rollback, unless
  // the connection is lost, which ends the transaction with it.
  void Commit();
  // Rolls back; the handle is released even when the library reports an error.
  void Rollback();

  explicit operator bool() const { return handle_ != 0; }
  isc_tr_handle* get() { return &handle_; }

 private:
  std::shared_ptr<ClientLibrary> library_;
  isc_tr_handle handle_ = 0;
};

class StatementHandle {
 public:
  explicit StatementHandle(std::shared_ptr<ClientLibrary> library) : library_(std::move(library)) {}
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  ~StatementHandle();

  void Allocate(AttachmentHandle& attachment);
  // Frees the statement; the handle is released even when the library reports an error.
  void Drop();

  explicit operator bool() const { return handle_ != 0; }
  isc_stmt_handle* get() { return &handle_; }

 private:
  std::shared_ptr<ClientLibrary> library_;
  isc_stmt_handle handle_ = 0;
};
