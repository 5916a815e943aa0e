#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/ibx/ClientLibrary.h"

namespace {

TEST(ClientLibrary, MissingLibraryGivesTheInstallMessage) {
  try {
    ClientLibrary::Load({"libno-such-client.so", "no-such-client.dll"});
    FAIL() << "loaded a library that does not exist";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "InterBase library gds32.dll not found in the path. Please install InterBase to "
              "use this functionality");
  }
}

TEST(ClientLibrary, LibraryWithoutTheEntryPointsIsNamed) {
  // The C library loads but has none of the client's entry points.
  try {
    ClientLibrary::Load({"libc.so.6"});
    FAIL() << "accepted a library without the client API";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("isc_attach_database"), std::string::npos) << e.Message();
  }
}

TEST(ClientLibrary, DefaultNamesLoadTheInstalledClient) {
  const auto library = ClientLibrary::Default();
  ASSERT_TRUE(library);
  EXPECT_EQ(library->LoadedName(), ClientLibrary::DefaultNames().front());
}

}  // namespace
