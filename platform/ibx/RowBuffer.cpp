/*
 * Lays out fixed-size records from a described statement and hands out memory for them row by row.
 * Reset computes the offsets and must run before rows are bound; BindNewRow then points the
 * descriptor at the next record, asking NewChunk for memory only when the last chunk is full.
 * Chunks are plain pointers into slabs, which own the memory, so a row's address holds until Clear
 * or Reset.
 */
#include "platform/ibx/RowBuffer.h"

#include <ibase.h>

#include <cstdlib>
#include <new>

#include "platform/System.h"

namespace {

// One limit for the whole process, yet compared with each buffer's own allocated_, not with the
// sum over buffers.
std::size_t allocation_limit = static_cast<std::size_t>(-1);

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Bytes and alignment of a column's value as the client library writes it.
std::pair<std::size_t, std::size_t> Storage(short type, short length) {
  switch (type) {
    case SQL_VARYING:
      // The two extra bytes hold the length that the library writes before the text.
      return {static_cast<std::size_t>(length) + 2, 2};
    case SQL_TEXT:
      return {static_cast<std::size_t>(length), 1};
    case SQL_SHORT:
      return {2, 2};
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return {4, 4};
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return {8, 8};
    case SQL_TIMESTAMP:
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD:
      return {8, 4};
    case SQL_BOOLEAN:
      return {1, 1};
    default:
      return {static_cast<std::size_t>(length), 8};
  }
}

}  // namespace

void RowBuffer::Reset(const SqlDescriptor& description, int chunk_rows) {
  Clear();
  columns_.clear();
  chunk_rows_ = chunk_rows > 0 ? static_cast<std::size_t>(chunk_rows) : 1;
  std::size_t offset = 0;
  raw_row_size_ = 0;
  for (int i = 0; i < description.Columns(); ++i) {
    const XSQLVAR& var = description[i];
    Column column;
    column.name.assign(var.aliasname, static_cast<std::size_t>(var.aliasname_length));
    column.type = static_cast<short>(var.sqltype & ~1);
    column.subtype = var.sqlsubtype;
    column.scale = var.sqlscale;
    column.nullable = (var.sqltype & 1) != 0;
    column.length = var.sqllen;
    const auto [bytes, alignment] = Storage(column.type, column.length);
    offset = AlignUp(offset, alignment);
    column.offset = offset;
    offset += bytes;
    raw_row_size_ += bytes;
    columns_.push_back(std::move(column));
  }
  // The indicators follow all the values. A SQL_SHORT and a SQL_DOUBLE get offsets 0 and 8, their
  // indicators 16 and 18; the end at 20 is rounded to a record of 24, so the next record's double
  // is aligned too, while raw_row_size_ is 10.
  offset = AlignUp(offset, alignof(ISC_SHORT));
  for (auto& column : columns_) {
    column.null_offset = offset;
    offset += sizeof(ISC_SHORT);
  }
  record_size_ = AlignUp(offset == 0 ? 1 : offset, 8);
}

void RowBuffer::FreeMemory::operator()(std::byte* memory) const {
  if (huge)
    System::FreeHugePages(memory);
  else
    std::free(memory);
}

void RowBuffer::Clear() {
  chunks_.clear();
  slabs_.clear();
  allocated_ = 0;
  count_ = 0;
}

void RowBuffer::SetAllocationLimit(std::size_t bytes) { allocation_limit = bytes; }

std::byte* RowBuffer::NewChunk() {
  const std::size_t bytes = chunk_rows_ * record_size_;
  // A chunk has to be contiguous, so when the last slab's remainder is too small it is left unused
  // and a new slab is started.
  if (slabs_.empty() || slabs_.back().size - slabs_.back().used < bytes) {
    Slab slab;
    void* memory = nullptr;
    const std::size_t huge_page = System::HugePageSize();
    if (huge_page > 0 && allocated_ + bytes >= huge_page) {
      slab.size = AlignUp(bytes, huge_page);
      if (allocated_ + slab.size <= allocation_limit) memory = System::AllocateHugePages(slab.size);
      // The deleter must match the allocator: this stays false when huge pages were not obtained,
      // and the malloc fallback below is then released with free.
      slab.memory.get_deleter().huge = memory != nullptr;
    }
    if (memory == nullptr) {
      slab.size = bytes;
      if (allocated_ + slab.size <= allocation_limit) memory = std::malloc(bytes);
    }
    if (memory == nullptr) throw std::bad_alloc();
    slab.memory.reset(static_cast<std::byte*>(memory));
    allocated_ += slab.size;
    slabs_.push_back(std::move(slab));
  }
  Slab& slab = slabs_.back();
  std::byte* chunk = slab.memory.get() + slab.used;
  slab.used += bytes;
  return chunk;
}

std::size_t RowBuffer::BindNewRow(SqlDescriptor& da) {
  const std::size_t index = count_;
  // After DropLast the same index is bound again; its chunk already exists, so the record is
  // reused and nothing is allocated.
  if (index / chunk_rows_ >= chunks_.size()) chunks_.push_back(NewChunk());
  std::byte* record = chunks_[index / chunk_rows_] + (index % chunk_rows_) * record_size_;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    XSQLVAR& var = da[static_cast<int>(i)];
    var.sqldata = reinterpret_cast<ISC_SCHAR*>(record + columns_[i].offset);
    var.sqlind = reinterpret_cast<ISC_SHORT*>(record + columns_[i].null_offset);
  }
  ++count_;
  return index;
}
