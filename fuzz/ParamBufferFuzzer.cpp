// The database parameter buffer built from any user name and password, the
// way the connect step sets them: refused only for a value too long to send,
// otherwise well formed, in the order of the lines (character set, user
// name, password), each item once, an empty value sending no item at all.
#include <ibase.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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
    // A counted string holds at most 255 bytes; nothing else is refused.
    if (user.size() <= 255 && password.size() <= 255) std::abort();
    return 0;
  }
  if (user.size() > 255 || password.size() > 255) std::abort();  // sent cut short

  std::vector<std::pair<unsigned char, std::string>> expected = {{isc_dpb_lc_ctype, "WIN1251"}};
  if (!user.empty()) expected.emplace_back(isc_dpb_user_name, user);
  if (!password.empty()) expected.emplace_back(isc_dpb_password, password);

  // Walk the buffer: every item's length inside it, the items as expected.
  if (dpb.empty() || dpb[0] != isc_dpb_version1) std::abort();
  std::vector<std::pair<unsigned char, std::string>> seen;
  std::size_t at = 1;
  while (at < dpb.size()) {
    if (at + 2 > dpb.size()) std::abort();
    const auto item = static_cast<unsigned char>(dpb[at]);
    const auto length = static_cast<unsigned char>(dpb[at + 1]);
    if (at + 2 + length > dpb.size()) std::abort();
    seen.emplace_back(item, dpb.substr(at + 2, length));
    at += 2 + length;
  }
  if (seen != expected) std::abort();
  return 0;
}
