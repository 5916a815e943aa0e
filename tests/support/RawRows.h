// A table read straight through the client library's C API, linked at build
// time and sharing nothing with the program's database components: the
// tests' second, independent view of what a command left in the database.
#pragma once

#include <string>
#include <vector>

// Every row of `sql`, each column as text: whole numbers in decimal, text as
// its bytes, dates as YYYY-MM-DD, NULL as "<null>". Raises std::runtime_error
// with the server's message, or for a column of any other type.
std::vector<std::vector<std::string>> RawRows(const std::string& database, const std::string& user,
                                              const std::string& password, const std::string& sql);
