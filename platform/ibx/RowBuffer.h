// The rows of an open query, held whole in the layout the client library
// fetches them in: every column's buffer and its null indicator side by side
// in one fixed-size record, records packed into chunks of a set number of
// rows. A row is fetched straight into its record, with no copy and no
// allocation per row.
//
// Chunks are carved from slabs. Once the buffer passes the size of a huge
// page, each slab is made of whole huge pages where the system has them
// (Linux), so that holding a
// large result costs a few page faults instead of one per 4 KiB page:
// the first touch of fresh memory is otherwise most of what reading into
// the buffer costs over a fetch into one reused row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ibx/SqlDescriptor.h"

class RowBuffer {
 public:
  struct Column {
    std::string name;
    short type = 0;  // SQL type without the nullable bit
    short subtype = 0;
    short scale = 0;
    bool nullable = false;        // only a nullable column's indicator is written by the library
    short length = 0;             // sqllen as described
    std::size_t offset = 0;       // of the value in a record
    std::size_t null_offset = 0;  // of the ISC_SHORT null indicator in a record
  };

  // Lays records out for the described columns; drops every row held.
  void Reset(const SqlDescriptor& description, int chunk_rows);
  void Clear();

  // Points every column of `da` at the record of a new row, and returns that row's index.
  std::size_t BindNewRow(SqlDescriptor& da);
  // Forgets the row last bound (a fetch that found no row or failed).
  void DropLast() { --count_; }

  std::size_t Count() const { return count_; }
  const std::byte* Row(std::size_t index) const {
    return chunks_[index / chunk_rows_] + (index % chunk_rows_) * record_size_;
  }
  const std::vector<Column>& Columns() const { return columns_; }

  std::size_t RecordSize() const { return record_size_; }
  // The sum of the columns' buffer sizes, as the client library describes them.
  std::size_t RawRowSize() const { return raw_row_size_; }
  std::size_t AllocatedBytes() const { return allocated_; }

  // The most bytes one buffer may take; a row past it fails as an allocation
  // does when memory runs out. Unlimited unless a test that shows what a read
  // does then sets a limit.
  static void SetAllocationLimit(std::size_t bytes);

 private:
  struct FreeMemory {
    FreeMemory() noexcept : huge(false) {}
    bool huge;  // from System::AllocateHugePages
    void operator()(std::byte* memory) const;
  };
  struct Slab {
    std::unique_ptr<std::byte, FreeMemory> memory;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  std::byte* NewChunk();

  std::vector<Column> columns_;
  std::vector<Slab> slabs_;
  std::vector<std::byte*> chunks_;
  std::size_t allocated_ = 0;
  std::size_t chunk_rows_ = 1000;
  std::size_t record_size_ = 0;
  std::size_t raw_row_size_ = 0;
  std::size_t count_ = 0;
};
