// The database parameter buffer built from any user name and password, the
// way the connect step sets them: refused with an exception, or well formed
// and holding exactly the values given.
#include <ibase.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/StringList.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/ParamBuffers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input holds the user name and the password, split at the first NUL.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string user = input.substr(0, split);
  const std::string password = split == std::string::npos ? "" : input.substr(split + 1);

  TStringList params = {"lc_ctype=WIN1251", "user_name=APPL"};
  params.SetValue("user_name", user);
  params.SetValue("password", password);
  std::string dpb;
  try {
    dpb = BuildDatabaseParams(params);
  } catch (const EIBClientError&) {
    if (user.size() <= 255 && password.size() <= 255 && user.find('=') == std::string::npos)
      std::abort();  // refused what fits
    return 0;
  }
  // Walk the buffer: every item's length inside it, the values as given.
  if (dpb.empty() || dpb[0] != isc_dpb_version1) std::abort();
  std::string seen_user, seen_password, seen_charset;
  std::size_t at = 1;
  while (at < dpb.size()) {
    if (at + 2 > dpb.size()) std::abort();
    const auto item = static_cast<unsigned char>(dpb[at]);
    const auto length = static_cast<unsigned char>(dpb[at + 1]);
    if (at + 2 + length > dpb.size()) std::abort();
    const std::string value = dpb.substr(at + 2, length);
    if (item == isc_dpb_user_name)
      seen_user = value;
    else if (item == isc_dpb_password)
      seen_password = value;
    else if (item == isc_dpb_lc_ctype)
      seen_charset = value;
    else
      std::abort();
    at += 2 + length;
  }
  if (seen_charset != "WIN1251" || seen_user != user || seen_password != password) std::abort();
  return 0;
}
