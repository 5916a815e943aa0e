// The client's information buffers: a run of clusters, each an item byte, a
// two-byte little-endian length and that many bytes of data, ended by
// isc_info_end. One reader serves every caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class InfoBuffer {
 public:
  explicit InfoBuffer(std::string_view bytes) : bytes_(bytes) {}

  struct Cluster {
    unsigned char item;
    std::string_view data;
  };
  // The next cluster, or nothing at isc_info_end or the end of the bytes.
  // Raises EIBClientError when the client cut the answer short
  // (isc_info_truncated) or a length runs past the end.
  std::optional<Cluster> Next();

  // The data of the first cluster of `item`, or nothing.
  static std::optional<std::string_view> Find(std::string_view bytes, unsigned char item);
  // An unsigned little-endian integer of up to eight bytes (lengths, counts,
  // codes), as the buffers carry them.
  static std::uint64_t Integer(std::string_view data);

 private:
  std::string_view bytes_;
};
