// Owners of the client library's handles, and the only callers of the client
// API: each handle class holds its handle for its lifetime and makes every
// call made on it. A handle is released when its owner goes; failures on
// that path are dropped, since a destructor must not throw. The explicit
// operations raise EIBError with the client's status.
#pragma once

#include <ibase.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class ClientLibrary;
class SqlDescriptor;

// Where a client writes a handle. Clients of the family differ in a handle's
// width in a 64-bit program: Firebird's is 32 bits, InterBase's a pointer.
// The cell is as wide as a pointer and starts zeroed, so whichever kind
// writes it, reading it back as a whole gives the handle (the 32 bits land
// in its low half on a little-endian machine), and each kind reads its own
// width back out of it. In a 32-bit program both widths are the same.
template <typename ClientHandle>
class HandleCell {
  static_assert(sizeof(ClientHandle) <= sizeof(std::uintptr_t));
  static_assert(std::endian::native == std::endian::little);

 public:
  // What the client API takes; only the client writes or reads through it.
  ClientHandle* get() { return reinterpret_cast<ClientHandle*>(&value_); }
  explicit operator bool() const { return value_ != 0; }
  // Forgets the handle without a call: what it named is gone.
  void Reset() { value_ = 0; }
  // The whole cell, to be copied where another thread may read it.
  std::uintptr_t Value() const { return value_; }
  static HandleCell FromValue(std::uintptr_t value) {
    HandleCell cell;
    cell.value_ = value;
    return cell;
  }

 private:
  std::uintptr_t value_ = 0;
};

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
  // Detaches. When the server refuses on a live connection (a transaction
  // on the attachment could not be ended), a client that can cuts the
  // connection, so that the server rolls back what is open, and the handle
  // is released; a client that cannot (InterBase's) leaves the attachment
  // held, and the handle is kept for another try. A connection found lost
  // is released. The failure is raised in every case.
  void Detach();
  // Drops the database and releases the handle.
  void Drop();
  // Ends whatever call is waiting on the connection, from another thread.
  // Raise asks the server to cancel the call (fb_cancel_raise): the call
  // returns "operation was cancelled" and the attachment lives on, to be
  // rolled back and detached as after any refused call; a raise that
  // reaches the server after the call has ended is dropped there. Abort
  // closes the connection under the call (fb_cancel_abort), as a lost
  // connection does: the call returns with the loss, and the server rolls
  // back what is open, for a call that a raise did not end (a silent
  // server). "Nothing to cancel" and "a cancel is already in progress" are
  // no failures. Never during the detach, which the cut waits for on no
  // account: false then, as with no attachment, or on a client that
  // cannot cut (InterBase's: the call goes on until the network gives up).
  enum class CutKind { Raise, Abort };
  bool Cut(CutKind kind);
  // Whether the connection has been cut since it was attached: what fails
  // after a cut failed because of it.
  bool WasCut() const { return cut_; }
  // The client's answer to the information items (an InfoBuffer's bytes).
  std::string Info(std::string_view items, std::size_t answer_size = 64);

  explicit operator bool() const { return static_cast<bool>(handle_); }
  const ClientLibrary& Library() const { return *library_; }

 private:
  friend class TransactionHandle;
  friend class StatementHandle;
  // Holds the handle and publishes it for Cut.
  void Hold(HandleCell<isc_db_handle> handle);
  void Release();

  std::shared_ptr<ClientLibrary> library_;
  HandleCell<isc_db_handle> handle_;
  std::atomic<std::uintptr_t> published_{0};
  std::atomic<bool> cut_{false};
  // Held by the detach and the drop, and tried by a cut: a cut never reads
  // the client's record of a connection while a detach deletes it.
  std::mutex closing_;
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
  // Both end the transaction; a failure leaves it active unless the
  // connection is lost (the rules are at TIBDatabase::Close).
  void Commit();
  void Rollback();
  // Forgets the transaction without a call: its attachment is gone, and the
  // server has ended it with the attachment.
  void Forget() { handle_.Reset(); }

  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  friend class StatementHandle;
  // Releases the handle after a commit or rollback, unless it failed with
  // the connection alive; raises the failure.
  void Ended(const ISC_STATUS* status);

  std::shared_ptr<ClientLibrary> library_;
  HandleCell<isc_tr_handle> handle_;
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
  // Executes in the transaction, with the values `inputs` points at for the
  // statement's parameters, if it has any.
  void Execute(TransactionHandle& transaction, const SqlDescriptor* inputs = nullptr);
  // Executes, and takes the one row the statement answers with into the
  // buffers `outputs` points at, in the same call (EXECUTE PROCEDURE, a
  // block that suspends once). False on a client without it.
  bool ExecuteForRow(TransactionHandle& transaction, const SqlDescriptor* inputs,
                     SqlDescriptor& outputs);
  // Fetches the next row into the buffers `columns` points at; false past
  // the last row.
  bool Fetch(SqlDescriptor& columns);
  // The client's answer to the information items (an InfoBuffer's bytes).
  std::string Info(std::string_view items, std::size_t answer_size = 128);
  // Closes the open result, keeping the statement prepared.
  void Close();
  // Frees the statement; the handle is released even when the library reports an error.
  void Drop();
  // Forgets the statement without a call: its attachment is gone.
  void Forget() { handle_.Reset(); }

  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  std::shared_ptr<ClientLibrary> library_;
  HandleCell<isc_stmt_handle> handle_;
};
