/*
 * Scans a statement once from left to right, building the text for the server and the list of
 * parameter names together. Quoted text and comments are copied whole, so markers inside them are
 * not seen. The flag picks which marker counts: a colon with a name, or a bare question mark.
 */
#include "platform/ibx/SqlParams.h"

#include <string>

namespace {

bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool NamePart(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

SqlWithParams Parse(std::string_view sql, bool named) {
  SqlWithParams parsed;
  parsed.text.reserve(sql.size());
  std::size_t i = 0;
  // Copies up to and including the end of what starts at i, or to the end.
  const auto copy_until = [&](std::string_view end, std::size_t from) {
    const std::size_t stop = sql.find(end, from);
    const std::size_t to = stop == std::string_view::npos ? sql.size() : stop + end.size();
    parsed.text.append(sql.substr(i, to - i));
    i = to;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'' || c == '"') {
      // A doubled quote inside is the quote itself: the literal goes on.
      copy_until(std::string_view(&c, 1), i + 1);
    } else if (c == '-' && next == '-') {
      copy_until("\n", i + 2);
    } else if (c == '/' && next == '*') {
      copy_until("*/", i + 2);
    } else if (!named && c == '?') {
      parsed.names.push_back(std::to_string(parsed.names.size() + 1));
      parsed.text += c;
      ++i;
    } else if (named && c == ':' && NameStart(next)) {
      std::size_t end = i + 1;
      while (end < sql.size() && NamePart(sql[end])) ++end;
      // A repeated name is listed each time: "A = :X OR B = :X" yields two question marks and the
      // names X, X.
      parsed.names.emplace_back(sql.substr(i + 1, end - i - 1));
      parsed.text += '?';
      i = end;
    } else {
      parsed.text += c;
      ++i;
    }
  }
  return parsed;
}

}  // namespace

SqlWithParams ParseSqlParams(std::string_view sql) { return Parse(sql, true); }

SqlWithParams ParseSqlMarkers(std::string_view sql) { return Parse(sql, false); }
