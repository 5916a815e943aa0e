// One column of an open query, read from its current row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ibx/RowBuffer.h"

class TIBQuery;

class TField {
 public:
  TField(const TIBQuery& query, std::size_t index) : query_(&query), index_(index) {}

  const std::string& FieldName() const;
  bool IsNull() const;
  // The value as a whole number. NULL reads 0. Raises EIBClientError for a
  // value outside the target range or a column that does not hold a number.
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  // Whether the column holds numbers AsInteger reads (whole or scaled,
  // binary or floating): such a column compares with a number as numbers.
  bool IsNumber() const;
  double AsFloat() const;
  // Text columns as their bytes, numbers, dates and times in a plain form.
  // NULL reads as the empty string.
  std::string AsString() const;

 private:
  const RowBuffer::Column& Column() const;
  const std::byte* Data() const;

  const TIBQuery* query_;
  std::size_t index_;
};
