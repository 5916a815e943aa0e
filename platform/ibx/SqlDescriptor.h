// Storage for an XSQLDA with room for a given number of columns.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <vector>

class SqlDescriptor {
 public:
  explicit SqlDescriptor(int columns = 1) { Resize(columns); }

  void Resize(int columns) {
    const std::size_t bytes = XSQLDA_LENGTH(columns < 1 ? 1 : columns);
    // Whole max_align_t elements, rounded up, give the XSQLDA suitable alignment and zeroed
    // fields. Resizing discards the earlier description and may move the storage, so pointers from
    // get() must be taken again.
    storage_.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                    std::max_align_t{});
    XSQLDA* da = get();
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(columns < 1 ? 1 : columns);
    da->sqld = 0;
  }

  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
  const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(storage_.data()); }
  // This is the described count, not the room: after a describe it can exceed sqln, and indexing
  // is valid only below sqln.
  int Columns() const { return get()->sqld; }
  XSQLVAR& operator[](int i) { return get()->sqlvar[i]; }
  const XSQLVAR& operator[](int i) const { return get()->sqlvar[i]; }

 private:
  std::vector<std::max_align_t> storage_;
};
