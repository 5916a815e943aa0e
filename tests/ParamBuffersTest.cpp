/*
 * Checks how lists of parameter lines become the byte buffers Firebird takes for an attachment and
 * for a transaction. Expected buffers are spelled out with the ibase.h constants, so a wrong
 * order, length or version byte fails the comparison. A line that can't be encoded must raise
 * EIBClientError.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include "platform/ibx/IBError.h"
#include "platform/ibx/ParamBuffers.h"

namespace {

// Takes ints so that constants and lengths above 127 can be listed without a narrowing error; 255
// becomes the single byte 0xFF.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(DatabaseParams, OneCountedStringPerLineInListOrder) {
  const TStringList params = {"lc_ctype=WIN1251", "USER_NAME=APPL", "isc_dpb_password=pw"};
  EXPECT_EQ(BuildDatabaseParams(params), Bytes({isc_dpb_version1, isc_dpb_lc_ctype, 7}) +
                                             "WIN1251" + Bytes({isc_dpb_user_name, 4}) + "APPL" +
                                             Bytes({isc_dpb_password, 2}) + "pw");
}

// The length is sent in one byte, so 255 is the largest it can state.
TEST(DatabaseParams, LongestValueFitsAndLongerIsRefused) {
  const std::string longest(255, 'p');
  const std::string dpb = BuildDatabaseParams({"password=" + longest});
  EXPECT_EQ(dpb, Bytes({isc_dpb_version1, isc_dpb_password, 255}) + longest);

  try {
    BuildDatabaseParams({"password=" + longest + "SECRET"});
    FAIL() << "a 256-byte value was accepted";
  } catch (const EIBClientError& e) {
    EXPECT_NE(e.Message().find("password"), std::string::npos);
    EXPECT_EQ(e.Message().find("SECRET"), std::string::npos) << "the value must not be shown";
  }
}

TEST(DatabaseParams, UnknownNameIsRefusedNotDropped) {
  // The valid first line shows that one bad line fails the whole list.
  EXPECT_THROW(BuildDatabaseParams({"user_name=APPL", "no_such_item=1"}), EIBClientError);
}

TEST(TransactionParams, OneItemPerLine) {
  EXPECT_EQ(BuildTransactionParams({"read", "read_committed", "rec_version", "nowait"}),
            Bytes({isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                   isc_tpb_nowait}));
  // Neither the isc_tpb_ prefix nor letter case changes the item.
  EXPECT_EQ(BuildTransactionParams({"isc_tpb_read_committed", "REC_VERSION", "nowait"}),
            Bytes({isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}));
  EXPECT_THROW(BuildTransactionParams({"read", "bogus"}), EIBClientError);
}

}  // namespace
