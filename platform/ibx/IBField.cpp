/*
 * Turns the bytes of a query's current row into numbers and text. A field keeps only its query and
 * a column index, so a read looks up the column's layout in the row buffer and the bytes in the
 * current record, and the same field follows the query from row to row. The value readers test for
 * NULL first and then choose by column type. Whole and scaled numbers share one raw reader,
 * AsInteger narrows what AsInt64 gives, and AsInt64 takes floating columns through AsFloat.
 */
#include "platform/ibx/IBField.h"

#include <ibase.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"

namespace {

// Copies the bytes instead of casting the pointer, so the value may sit at any offset in the
// record, whatever alignment T asks for.
template <typename T>
T Load(const std::byte* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// An exponent of zero or less gives 1. The largest power that fits is 10^18, so a larger exponent
// would overflow.
std::int64_t PowerOfTen(int exponent) {
  std::int64_t value = 1;
  while (exponent-- > 0) value *= 10;
  return value;
}

bool IsExactNumber(short type) {
  return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Call it only for a type IsExactNumber accepts: whatever is not SHORT or LONG is read as eight
// bytes.
std::int64_t RawExact(short type, const std::byte* data) {
  switch (type) {
    case SQL_SHORT:
      return Load<ISC_SHORT>(data);
    case SQL_LONG:
      return Load<ISC_LONG>(data);
    default:
      return Load<ISC_INT64>(data);
  }
}

// Civil date of a day counted from 1858-11-17, the library's day zero.
void CivilFromDays(std::int64_t mjd, int& y, unsigned& m, unsigned& d) {
  // Counting years from 1 March puts the leap day last, so month lengths need no leap-year case.
  // Day 0 gives z = 678881, era 4, doe 94493, yoe 258, doy 261 and mp 8, which is 1858-11-17.
  const std::int64_t z = mjd + 678881;  // days from 0000-03-01
  // Division truncates toward zero, so a negative z is shifted first to round down; doe then stays
  // within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began in March, so they belong to the next civil
  // year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string FormatDate(ISC_DATE date) {
  int y;
  unsigned m, d;
  CivilFromDays(date, y, m, d);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, m, d);
  return text;
}

std::string FormatTime(ISC_TIME time) {
  // Units of 1/10000 second.
  const unsigned fraction = time % 10000, seconds = time / 10000;
  char text[32];
  // 453296789 splits into 45329 seconds and a fraction of 6789, giving 12:35:29.6789.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60,
                seconds % 60, fraction);
  return text;
}

}  // namespace

const RowBuffer::Column& TField::Column() const { return query_->Rows().Columns()[index_]; }

// Raises through CurrentRecord when the query stands on no row, so the value readers do too.
const std::byte* TField::Data() const { return query_->CurrentRecord() + Column().offset; }

const std::string& TField::FieldName() const { return Column().name; }

bool TField::IsNull() const {
  const auto& column = Column();
  // The indicator is read only for a nullable column; a negative one means NULL.
  return column.nullable && Load<ISC_SHORT>(query_->CurrentRecord() + column.null_offset) < 0;
}

// Keep this list in step with the types AsInt64 accepts.
bool TField::IsNumber() const {
  const short type = Column().type;
  return IsExactNumber(type) || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT;
}

std::int64_t TField::AsInt64() const {
  if (IsNull()) return 0;
  const auto& column = Column();
  if (IsExactNumber(column.type)) {
    const std::int64_t raw = RawExact(column.type, Data());
    if (column.scale >= 0) {
      // A positive scale multiplies the stored value.
      const std::int64_t factor = PowerOfTen(column.scale);
      // The limits are divided beforehand because the product itself could overflow. With a factor
      // of 100 the largest raw value let through is 92233720368547758.
      if (raw > std::numeric_limits<std::int64_t>::max() / factor ||
          raw < std::numeric_limits<std::int64_t>::min() / factor)
        throw EIBClientError("Value of field " + column.name + " is out of range");
      return raw * factor;
    }
    // A scaled value rounds half away from zero.
    const std::int64_t divisor = PowerOfTen(-column.scale);
    const std::int64_t quotient = raw / divisor, remainder = raw % divisor;
    // With scale -2, 12345 leaves remainder 45 and gives 123, while 12350 leaves 50 and gives 124.
    // A negative value has a negative remainder, so -12350 goes down to -124.
    if (remainder * 2 >= divisor) return quotient + 1;
    if (remainder * 2 <= -divisor) return quotient - 1;
    return quotient;
  }
  if (column.type == SQL_FLOAT || column.type == SQL_DOUBLE || column.type == SQL_D_FLOAT) {
    const double value = AsFloat();
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper bound is exclusive: 2^63 is exact as a double but one too large for the result.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
      throw EIBClientError("Value of field " + column.name + " is out of range");
    return std::llround(value);
  }
  throw EIBClientError("Field " + column.name + " is not a number");
}

std::int32_t TField::AsInteger() const {
  const std::int64_t value = AsInt64();
  // The range is tested on the wide value, before the cast could lose its upper bits.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw EIBClientError("Value of field " + Column().name + " is out of range");
  return static_cast<std::int32_t>(value);
}

double TField::AsFloat() const {
  if (IsNull()) return 0;
  const auto& column = Column();
  switch (column.type) {
    case SQL_FLOAT:
      return Load<float>(Data());
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Load<double>(Data());
    default:
      if (IsExactNumber(column.type))
        return static_cast<double>(RawExact(column.type, Data())) *
               std::pow(10.0, static_cast<double>(column.scale));
      throw EIBClientError("Field " + column.name + " is not a number");
  }
}

std::string TField::AsString() const {
  if (IsNull()) return {};
  const auto& column = Column();
  const std::byte* data = Data();
  switch (column.type) {
    case SQL_TEXT:
      // Takes the column's full length, so the blanks that pad a CHAR value stay in the result.
      return std::string(reinterpret_cast<const char*>(data),
                         static_cast<std::size_t>(column.length));
    case SQL_VARYING:
      // The first two bytes hold the length of this row's value; the text follows them.
      return std::string(reinterpret_cast<const char*>(data) + 2,
                         static_cast<std::size_t>(Load<ISC_USHORT>(data)));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      const std::int64_t raw = RawExact(column.type, data);
      if (column.scale >= 0) return std::to_string(raw * PowerOfTen(column.scale));
      const std::int64_t divisor = PowerOfTen(-column.scale);
      // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
      // signed type.
      const std::uint64_t magnitude =
          raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
      std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(divisor));
      // Leading zeros lost by to_string are put back. A raw -5 with scale -2 gives the fraction
      // "05" and the text "-0.05"; the sign comes from raw, since the whole part is 0.
      fraction.insert(0, static_cast<std::size_t>(-column.scale) - fraction.size(), '0');
      return (raw < 0 ? "-" : "") +
             std::to_string(magnitude / static_cast<std::uint64_t>(divisor)) + "." + fraction;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      char text[64];
      // Seventeen significant digits are enough to read the same double back. A FLOAT is widened
      // first, so 0.1 shows as 0.10000000149011612.
      std::snprintf(text, sizeof text, "%.17g", AsFloat());
      return text;
    }
    case SQL_BOOLEAN:
      return Load<unsigned char>(data) != 0 ? "True" : "False";
    case SQL_TYPE_DATE:
      return FormatDate(Load<ISC_DATE>(data));
    case SQL_TYPE_TIME:
      return FormatTime(Load<ISC_TIME>(data));
    case SQL_TIMESTAMP: {
      const auto stamp = Load<ISC_TIMESTAMP>(data);
      return FormatDate(stamp.timestamp_date) + " " + FormatTime(stamp.timestamp_time);
    }
    default:
      throw EIBClientError("Field " + column.name + " has no text form");
  }
}
