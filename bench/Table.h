// The benchmark's tables, in Markdown as bench/README.md keeps them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A table's column: its title, and how a row shows in it. One list of
// them prints a table's header and each of its rows, so that the two stay
// in step.
template <typename Row>
struct Column {
  const char* title;
  std::function<std::string(const Row&)> cell;
};

template <typename Row>
void PrintHeader(const std::vector<Column<Row>>& columns) {
  std::printf("|");
  for (const Column<Row>& column : columns) std::printf(" %s |", column.title);
  std::printf("\n|");
  for (std::size_t i = 0; i < columns.size(); ++i) std::printf("---|");
  std::printf("\n");
  std::fflush(stdout);
}

template <typename Row>
void PrintRow(const std::vector<Column<Row>>& columns, const Row& row) {
  std::printf("|");
  for (const Column<Row>& column : columns) std::printf(" %s |", column.cell(row).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

inline std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
