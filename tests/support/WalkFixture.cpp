/*
 * Runs the program's card rewriting against a test database and gathers its calls, result and
 * notice into a WalkRun. WalkComponents holds the connection, transactions and queries; its Move
 * connects, rewrites, renders the notice as UTF-8 and disconnects. The suite's own Move does this
 * on new components each time, then checks through the fixture's connection that no attachment was
 * left.
 */
#include "tests/support/WalkFixture.h"

#include <algorithm>

#include "db/ConnectDatabase.h"
#include "db/DatabaseComponents.h"
#include "platform/Win1251.h"
#include "recode/RewriteNotice.h"

int WalkRun::Calls(WalkCall call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The expected text to compare with a run's summary: one line when nothing was refused, two
// otherwise.
std::string Summary(int changed, int refused) {
  std::string text = "Изменены коды " + std::to_string(changed) + " карт.";
  if (refused > 0)
    text += "\nНе изменены коды " + std::to_string(refused) +
            " карт: они заняты или отклонены базой данных.";
  return text;
}

WalkComponents::WalkComponents(std::shared_ptr<ClientLibrary> library)
    : IBDatabase1(library), tranRead(library), tranWrite(library) {
  SetUpDatabaseComponents(IBDatabase1, tranRead, tranWrite, qryRead, qryWrite);
}

WalkComponents::~WalkComponents() = default;

WalkRun WalkComponents::Move(const CardDatabase& db, std::uint32_t old_code, std::uint32_t new_code,
                             const WalkOptions& options,
                             const std::function<bool(const RewriteProgress&)>& step) {
  WalkRun run;
  if (!OpenConnection(IBDatabase1, {db.Name(), true}, {db.User(), true}, {db.Password(), true})) {
    ADD_FAILURE() << "the walk's connection could not be made";
    return run;
  }
  run.result = RewriteCardCodes(
      tranRead, qryRead, tranWrite, qryWrite, static_cast<std::int32_t>(old_code),
      static_cast<std::int32_t>(new_code), options, [&](const RewriteProgress& progress) {
        // Recorded before the test's step is asked, so the list includes the call at which a step
        // returns false.
        if (progress.call != WalkCall::None) run.calls.push_back(progress.call);
        return !step || step(progress);
      });
  const RewriteNotice notice = NoticeOf(run.result);
  run.notice = Win1251ToUtf8(notice.text);
  run.details = Win1251ToUtf8(notice.details);
  // Keeps at most two lines: for "A\nB\nC" the first break is at 1 and the next at 3, leaving
  // "A\nB". Without a break the whole notice is kept.
  const std::size_t second = run.notice.find('\n');
  run.summary = run.notice.substr(
      0, second == std::string::npos ? second : run.notice.find('\n', second + 1));
  // Disconnects here rather than on destruction, since the suite counts attachments while these
  // components still exist.
  IBDatabase1.SetConnected(false);
  return run;
}

void OnEachEngineAndWalk::GivenCards(const std::vector<std::optional<std::int32_t>>& cards,
                                     std::string_view ddl) {
  db_->CreateCardTable(ddl);
  db_->InsertCards(cards);
}

WalkRun OnEachEngineAndWalk::Move(std::uint32_t old_code, std::uint32_t new_code,
                                  const std::function<bool(const RewriteProgress&)>& step) {
  WalkComponents command(client_ ? client_ : ClientLibrary::Default());
  WalkRun run = command.Move(*db_, old_code, new_code, options_, step);
  // The program's login: a test may hold attachments of its own beside.
  EXPECT_EQ(db_->Number("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = '" + db_->User() +
                        "' AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
            0)
      << "the walk left its attachment";
  return run;
}

// Keeps NULL apart from 0, which Cards does not.
std::vector<std::optional<std::int64_t>> OnEachEngineAndWalk::CardsById() {
  return db_->Integers("SELECT CARD_NUM FROM CARDS ORDER BY ID");
}

std::string EngineAndWalkName(const ::testing::TestParamInfo<std::tuple<Engine, Walk>>& info) {
  return std::string(std::get<0>(info.param) == Engine::Server ? "Server" : "Embedded") + "_" +
         WalkName(std::get<1>(info.param));
}
