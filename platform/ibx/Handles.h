// Owners of the client library's handles, and the only callers of the client
// API: each handle class holds its handle for its lifetime and makes every
// call made on it. A handle is released when its owner goes; failures on
// that path are dropped, since a destructor must not throw. The explicit
// operations raise EIBError with the client's status.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>
#include <string_view>

class ClientLibrary;
class SqlDescriptor;

class AttachmentHandle {
 public:
  explicit AttachmentHandle(std::shared_ptr<ClientLibrary> library)
      : library_(std::move(library)) {}
  AttachmentHandle(const AttachmentHandle&) = delete;
  AttachmentHandle& operator=(const AttachmentHandle&) = delete;
  ~AttachmentHandle();

  void Attach(const std::string& name, const std::string& dpb);
  // Runs a CREATE DATABASE statement and holds the new database's attachment.
  void Create(const std::string& sql, unsigned short dialect);
  // Detaches; the handle is released even when the library reports an
  // error. Where the server refuses (a transaction on the attachment could
  // not be ended) and the client can, the connection is cut, so that the
  // server rolls back what is open; the refusal is still raised.
  void Detach();
  // Drops the database and releases the handle.
  void Drop();
  // The client's answer to the information items (an InfoBuffer's bytes).
  std::string Info(std::string_view items, std::size_t answer_size = 64);

  explicit operator bool() const { return handle_ != 0; }
  const ClientLibrary& Library() const { return *library_; }

 private:
  friend class TransactionHandle;
  friend class StatementHandle;
  std::shared_ptr<ClientLibrary> library_;
  isc_db_handle handle_ = 0;
};

class TransactionHandle {
 public:
  explicit TransactionHandle(std::shared_ptr<ClientLibrary> library)
      : library_(std::move(library)) {}
  TransactionHandle(const TransactionHandle&) = delete;
  TransactionHandle& operator=(const TransactionHandle&) = delete;
  // Rolls an active transaction back.
  ~TransactionHandle();

  void Start(AttachmentHandle& attachment, const std::string& tpb);
  // Commits; on failure the transaction stays active, for a rollback, unless
  // the connection is lost, which ends the transaction with it.
  void Commit();
  // Rolls back; on failure the transaction stays active, for another try,
  // unless the connection is lost.
  void Rollback();

  explicit operator bool() const { return handle_ != 0; }

 private:
  friend class StatementHandle;
  // Releases the handle after a commit or rollback, unless it failed with
  // the connection alive; raises the failure.
  void Ended(const ISC_STATUS* status);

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
  // Prepares the text in the transaction and describes its result columns
  // into `columns`, growing it when the result has more than it holds.
  void Prepare(TransactionHandle& transaction, const std::string& sql, unsigned short dialect,
               SqlDescriptor& columns);
  void Execute(TransactionHandle& transaction);
  // Fetches the next row into the buffers `columns` points at; false past
  // the last row.
  bool Fetch(SqlDescriptor& columns);
  // The client's answer to the information items (an InfoBuffer's bytes).
  std::string Info(std::string_view items, std::size_t answer_size = 128);
  // Closes the open result, keeping the statement prepared.
  void Close();
  // Frees the statement; the handle is released even when the library reports an error.
  void Drop();

  explicit operator bool() const { return handle_ != 0; }

 private:
  std::shared_ptr<ClientLibrary> library_;
  isc_stmt_handle handle_ = 0;
};
