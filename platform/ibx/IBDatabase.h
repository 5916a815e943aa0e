// The connection component: one attachment to a database, opened from
// DatabaseName and the "name=value" lines of Params. It knows the
// transactions and queries set to it, and closes them with itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"

class TIBTransaction;
class TIBQuery;

class TIBDatabase {
 public:
  // Creating the component loads the client library (raises Exception when it cannot).
  explicit TIBDatabase(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());
  // Closes as Connected = false does, dropping any failure, and lets go of
  // its transactions and queries.
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  std::string DatabaseName;
  TStringList Params;
  int SQLDialect = 3;

  bool Connected() const { return static_cast<bool>(attachment_); }
  // true: attaches with the parameter buffer built from Params, then reads the
  // database's dialect. false: Close. The current state again does nothing.
  void SetConnected(bool connected);
  void Open();
  // Closes the open queries, ends the active transactions (by DefaultAction;
  // one whose commit fails, or that can only be rolled back, is rolled back)
  // and detaches. These are the rules for a connection that fails or refuses
  // under the components, kept here once; every step that meets such a
  // connection follows them:
  //
  //   what happens                    released        raised          the connection
  //   every step succeeds             everything      nothing         detached
  //   a step fails on a live          everything      the first       detached
  //     connection, detach succeeds                   failure
  //   a transaction cannot be         everything      the first       cut (fb_cancel_operation):
  //     ended, so the server refuses                  failure         the server rolls back
  //     to detach; the client can cut
  //   the same, on a client that      nothing: the    the first       kept, with what it holds;
  //     cannot cut (InterBase's)      attachment and  failure         the next Close, and the
  //                                   what is open                    component's end, try again
  //                                                                   (Firebird's server lets go
  //                                                                   then: it has shut it down)
  //   the connection is lost          everything      nothing         gone
  //     (before or during the close)
  //
  // What is raised is the caller's to tell its user; a loss is told by the
  // step that met it, not by the close. "Released" means every transaction
  // and query of the attachment too: once the attachment is gone, so is
  // everything on it. Outside a close, a commit or rollback refused on a
  // live connection keeps its transaction (see TIBTransaction), and one that
  // finds the connection lost releases it.
  // The client's answers are not taken at their word: Firebird 3's answers
  // the first call after a loss with the last error it had, and reports a
  // rollback or a detach on a lost connection as done, so a failure that is
  // not the loss is raised only once the server has answered a question.
  void Close();
  // Ends a call that waits on the connection (see AttachmentHandle::Cut):
  // the component's thread then meets a cancelled call (Raise) or a lost
  // connection (Abort). The one member safe from another thread.
  using CutKind = AttachmentHandle::CutKind;
  bool Cut(CutKind kind) { return attachment_.Cut(kind); }
  // Whether the open connection has been cut: a call that failed after it
  // failed because of the cut, whatever the server said.
  bool WasCut() const { return attachment_.WasCut(); }

  // The database's own dialect (0 while closed), and the one statements run in.
  int DBSQLDialect() const { return db_dialect_; }
  unsigned short StatementDialect() const;

  // Creates the database named by DatabaseName with the user name and password
  // of Params; `options` follows the name in CREATE DATABASE (page size,
  // default character set). Runs in SQLDialect, which becomes the database's.
  // Leaves the new database attached.
  void CreateDatabase(std::string_view options = {});
  // Drops the attached database.
  void DropDatabase();

  const std::shared_ptr<ClientLibrary>& Library() const { return library_; }

 private:
  friend class TIBTransaction;
  friend class TIBQuery;
  // The attachment, for the components that work on it; raises when closed.
  AttachmentHandle& Attachment();
  void ReadDialect();
  // The attachment is gone: every transaction and query of it lets go of its handle.
  void ReleaseEverything();

  std::shared_ptr<ClientLibrary> library_;
  AttachmentHandle attachment_;
  int db_dialect_ = 0;
  std::vector<TIBTransaction*> transactions_;
  std::vector<TIBQuery*> queries_;
};
