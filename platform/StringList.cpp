/*
 * Keeps lines in a vector and reads them as name and value only on demand: nothing is indexed, so
 * a lookup scans from the first line. Values and SetValue both go through IndexOfName, so when a
 * name occurs twice they agree on the earlier line.
 */
#include "platform/StringList.h"

namespace {

#ifdef _WIN32
constexpr std::string_view kLineBreak = "\r\n";
#else
constexpr std::string_view kLineBreak = "\n";
#endif

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string TStringList::Text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += kLineBreak;
    text += lines_[i];
  }
  return text;
}

std::string_view TStringList::NameOf(std::string_view line) {
  const auto eq = line.find('=');
  return eq == std::string_view::npos ? line : line.substr(0, eq);
}

// Splits at the first "=", so a value may hold more of them: "a=b=c" gives "b=c".
std::string_view TStringList::ValueOf(std::string_view line) {
  const auto eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  // The test for "=" is needed because NameOf returns a line without one whole, which could then
  // match as a name.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].find('=') != std::string::npos && SameText(NameOf(lines_[i]), name))
      return static_cast<int>(i);
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : std::string(ValueOf(lines_[static_cast<std::size_t>(index)]));
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(static_cast<std::size_t>(index));
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  if (index >= 0) {
    auto& existing = lines_[static_cast<std::size_t>(index)];
    // The name comes from the existing line, so its spelling survives. NameOf returns a view into
    // that line, hence the separate string, moved in only once complete.
    line.append(NameOf(existing)).append("=").append(value);
    existing = std::move(line);
  } else {
    line.append(name).append("=").append(value);
    lines_.push_back(std::move(line));
  }
}
