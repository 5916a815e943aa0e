/*
 * Turns lines of text settings into the byte strings the client library takes for an attach or a
 * transaction start. Each builder writes a version byte, normalises a line's name, looks it up in
 * its own table and appends the code found; a database item also carries a length and its value.
 * An unknown name raises at once, so a partly built buffer is never returned.
 */
#include "platform/ibx/ParamBuffers.h"

#include <ibase.h>

#include <array>
#include <utility>

#include "platform/ibx/IBError.h"

namespace {

struct Item {
  std::string_view name;
  unsigned char code;
};

// The string-valued database parameters.
constexpr std::array<Item, 4> kDatabaseItems = {{
    {"user_name", isc_dpb_user_name},
    {"password", isc_dpb_password},
    {"lc_ctype", isc_dpb_lc_ctype},
    {"sql_role_name", isc_dpb_sql_role_name},
}};

constexpr std::array<Item, 9> kTransactionItems = {{
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"read_committed", isc_tpb_read_committed},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"nowait", isc_tpb_nowait},
    {"wait", isc_tpb_wait},
    {"concurrency", isc_tpb_concurrency},
    {"consistency", isc_tpb_consistency},
}};

template <std::size_t N>
const Item* Find(const std::array<Item, N>& items, std::string_view name) {
  for (const auto& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

}  // namespace

std::string ParamItemName(std::string_view name, std::string_view prefix) {
  std::string lower(name);
  // Only ASCII letters are folded, whatever the locale. The prefix is compared after this, so it
  // must be passed in lower case: "ISC_DPB_User_Name" becomes "user_name".
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() >= prefix.size() && std::string_view(lower).substr(0, prefix.size()) == prefix)
    lower.erase(0, prefix.size());
  return lower;
}

std::string BuildDatabaseParams(const TStringList& params) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  for (const auto& line : params.Lines()) {
    const std::string name = ParamItemName(TStringList::NameOf(line), "isc_dpb_");
    const std::string_view value = TStringList::ValueOf(line);
    const Item* item = Find(kDatabaseItems, name);
    if (item == nullptr) throw EIBClientError("Unknown database parameter \"" + name + "\"");
    if (value.size() > 255)
      throw EIBClientError("Value of database parameter \"" + name + "\" is longer than 255 bytes");
    dpb.push_back(static_cast<char>(item->code));
    // The length takes a single byte, hence the limit of 255 checked above. A line user_name=BOB
    // appends the item's code, 3, then the three letters.
    dpb.push_back(static_cast<char>(static_cast<unsigned char>(value.size())));
    dpb.append(value);
  }
  return dpb;
}

std::string BuildTransactionParams(const TStringList& params) {
  std::string tpb(1, static_cast<char>(isc_tpb_version3));
  for (const auto& line : params.Lines()) {
    // The whole line is the name here, so an empty line or one with "=value" after the name finds
    // no item and raises.
    const std::string name = ParamItemName(line, "isc_tpb_");
    const Item* item = Find(kTransactionItems, name);
    if (item == nullptr) throw EIBClientError("Unknown transaction parameter \"" + name + "\"");
    tpb.push_back(static_cast<char>(item->code));
  }
  return tpb;
}
