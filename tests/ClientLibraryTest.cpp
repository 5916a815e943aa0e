// Loading the client library, and the components on a client that has only
// what every client of the family exports.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/IBError.h"
#include "tests/support/FaceCounter.h"
#include "tests/support/TestDatabase.h"

namespace {

const char kLibraryMissing[] =
    "InterBase library gds32.dll not found in the path. Please install InterBase to use this "
    "functionality";

std::string LoadFailure(const std::vector<std::string>& names) {
  try {
    const auto library = ClientLibrary::Load(names);
    return "loaded " + library->LoadedName();
  } catch (const Exception& e) {
    return e.Message();
  }
}

TEST(ClientLibrary, MissingLibraryGivesTheInstallMessage) {
  EXPECT_EQ(LoadFailure({"libno-such-client.so", "no-such-client.dll"}), kLibraryMissing);
}

TEST(ClientLibrary, LibraryWithoutTheEntryPointsIsNamed) {
  // The C library loads but has none of the client's entry points.
  const std::string message = LoadFailure({"libc.so.6"});
  EXPECT_NE(message.find("isc_attach_database"), std::string::npos) << message;
  EXPECT_NE(message.find("libc.so.6"), std::string::npos) << message;
}

// A library that loads but lacks an entry point is let go for the next
// name; when no later name serves, the message names it and what it lacks.
TEST(ClientLibrary, LibraryLackingAnEntryPointIsSkippedForTheNext) {
  EXPECT_EQ(ClientLibrary::Load({CLIENT_FACE_WITHOUT_FETCH, CLIENT_FACE})->LoadedName(),
            CLIENT_FACE);
  EXPECT_EQ(LoadFailure({CLIENT_FACE_WITHOUT_FETCH, "libno-such-client.so"}),
            std::string("Entry point isc_dsql_fetch not found in the client library ") +
                CLIENT_FACE_WITHOUT_FETCH);
}

TEST(ClientLibrary, DefaultNamesLoadTheInstalledClient) {
  const auto library = ClientLibrary::Default();
  ASSERT_TRUE(library);
  EXPECT_EQ(library->LoadedName(), ClientLibrary::DefaultNames().front());
  EXPECT_NE(library->fb_interpret, nullptr);
}

// The real client under a face with only the entry points the family shares:
// no fb_interpret (errors are read with isc_interprete), and nothing for
// creating or dropping databases.
class OlderClient : public ::testing::Test {
 protected:
  void SetUp() override {
    face_ = ClientLibrary::Load({CLIENT_FACE, "libfbclient.so.2"});
    ASSERT_EQ(face_->LoadedName(), CLIENT_FACE);
    db_ = TestDatabase::Embedded();
  }
  std::shared_ptr<ClientLibrary> face_;
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(OlderClient, HasOnlyTheSharedEntryPoints) {
  EXPECT_EQ(face_->fb_interpret, nullptr);
  EXPECT_EQ(face_->isc_drop_database, nullptr);
  EXPECT_EQ(face_->isc_dsql_execute_immediate, nullptr);
  TIBDatabase database(face_);
  database.DatabaseName = db_->Path() + ".new";
  EXPECT_THROW(database.CreateDatabase(), EIBClientError);
}

TEST_F(OlderClient, ConnectsAndReads) {
  db_->CreateCardTable();
  db_->InsertCards({Card(1, 1), Card(2, 2)});
  TIBDatabase database(face_);
  database.DatabaseName = db_->Name();
  database.Params = {"lc_ctype=WIN1251", "user_name=SYSDBA"};
  TIBTransaction read(face_);
  read.SetDefaultDatabase(&database);
  read.Params = {"read", "read_committed", "rec_version", "nowait"};
  TIBQuery query;
  query.SetDatabase(&database);
  query.SetTransaction(&read);
  query.SQL = {"SELECT CARD_NUM FROM CARDS ORDER BY CARD_NUM"};
  database.Open();
  read.StartTransaction();
  query.Open();
  query.FetchAll();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.FieldByName("CARD_NUM")->AsInteger(), Card(1, 1));
}

// The server's message reads the same through isc_interprete as through
// fb_interpret, and the codes come with it.
TEST_F(OlderClient, FailingConnectCarriesTheServersMessage) {
  const auto failure = [this](std::shared_ptr<ClientLibrary> library) {
    TIBDatabase database(std::move(library));
    database.DatabaseName = db_->Name() + ".missing";
    database.Params = {"lc_ctype=WIN1251", "user_name=SYSDBA"};
    try {
      database.Open();
    } catch (const EIBError& e) {
      EXPECT_EQ(e.IBErrorCode(), isc_io_error);
      EXPECT_EQ(e.SQLCode(), -902);
      return e.Message();
    }
    ADD_FAILURE() << "attached to a missing file";
    return std::string();
  };
  // Read through the face's own isc_interprete, not one this test links.
  int* interpreted = FaceCounter(CLIENT_FACE, "client_face_interprete_calls");
  const int before = *interpreted;
  const std::string message = failure(face_);
  EXPECT_GT(*interpreted, before) << "the error was not read through the face";
  EXPECT_NE(message.find(".missing"), std::string::npos) << message;
  EXPECT_EQ(message, failure(ClientLibrary::Default()));
}

}  // namespace
