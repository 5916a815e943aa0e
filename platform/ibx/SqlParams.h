// The parameters of a statement text as the query component takes it: each
// written as a colon and a name (":NEW_CARD_NUM"), as the text is kept, and
// sent to the server as a question mark, in the order they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SqlWithParams {
  std::string text;                // as the server gets it: every parameter a '?'
  std::vector<std::string> names;  // each '?' in order, as written after its colon
};

// Finds the parameters outside string literals ('...'), quoted names ("...")
// and comments (-- to the end of the line, /* ... */). A colon that no name
// follows stays as it is.
SqlWithParams ParseSqlParams(std::string_view sql);

// The parameters of a text that goes to the server as written (PSQL, whose
// own variables are written with a colon): its question marks, outside
// literals, quoted names and comments, each named by its place, "1", "2", ….
SqlWithParams ParseSqlMarkers(std::string_view sql);
