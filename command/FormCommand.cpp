#include "command/FormCommand.h"

#include "db/ConnectDatabase.h"
#include "db/DatabaseComponents.h"
#include "platform/StrToInt.h"
#include "recode/CardRewrite.h"
#include "recode/InputChecks.h"
#include "recode/RewriteNotice.h"

FormCommand::FormCommand(std::shared_ptr<ClientLibrary> library)
    : IBDatabase1(library), tranRead(library), tranWrite(library) {
  SetUpDatabaseComponents(IBDatabase1, tranRead, tranWrite, qryRead, qryWrite);
}

FormCommand::~FormCommand() = default;

void FormCommand::RunCommand() {
  runner_.Run([this] { ExecuteCommand(); });
}

void FormCommand::ExecuteCommand() {
  if (!CheckInput()) return;
  if (!ConnectDatabase()) return;
  RecodeCards();
  // The close ends what is open (each of it a cuttable call) and detaches,
  // which no cut may meet: a stop that comes while the detach hangs ends
  // the program, with nothing left to settle.
  const auto closing = runner_.Uncuttable();
  IBDatabase1.SetConnected(false);
}

bool FormCommand::CheckInput() {
  const InputTexts input{DatabaseText().bytes, TextOf(Box::User).bytes, TextOf(Box::OldCode).bytes,
                         TextOf(Box::NewCode).bytes};
  if (const auto error = FirstInputError(input)) {
    Notify(*error, NoticeIcon::Error);
    return false;
  }
  return true;
}

bool FormCommand::ConnectDatabase() {
  bool connected = false;
  {
    // The attach waits on the server with no connection to cut yet, and
    // changes nothing.
    const auto attaching = runner_.Uncuttable();
    connected =
        OpenConnection(IBDatabase1, DatabaseText(), TextOf(Box::User), TextOf(Box::Password));
  }
  if (connected) return true;
  Notify(W1251("Не могу подключиться к базе данных!"), NoticeIcon::Error);
  return false;
}

void FormCommand::RecodeCards() {
  const std::int32_t old_code = StrToInt(TextOf(Box::OldCode).bytes);
  const std::int32_t new_code = StrToInt(TextOf(Box::NewCode).bytes);
  WalkOptions options = walk_options_;
  options.walk_bound = runner_.Bounds().walk;
  const CardRewriteResult result = RewriteCardCodes(
      tranRead, qryRead, tranWrite, qryWrite, old_code, new_code, options,
      [this](const RewriteProgress& step) { return runner_.Progress(step.done, step.total); });
  // Stopped because the program is ending (at a row, or by a cut under a
  // call that did not come back): there is no one left to tell.
  if (result.end == CardRewriteResult::End::Stopped || runner_.StopRequested()) return;
  const RewriteNotice notice = NoticeOf(result);
  Notify(notice.text, notice.icon, notice.details);
}

void FormCommand::Notify(const std::string& text, NoticeIcon icon, const std::string& details) {
  runner_.WaitForOperator(true);
  ShowNotice(CaptionText(), text, icon, details);
  runner_.WaitForOperator(false);
}
