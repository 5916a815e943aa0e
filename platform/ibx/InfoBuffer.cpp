/*
 * Walks the client's answer cluster by cluster, giving out views into the caller's bytes instead
 * of copies, so those bytes must outlive the reader and what it returns.
 */
#include "platform/ibx/InfoBuffer.h"

#include <ibase.h>

#include "platform/ibx/IBError.h"

std::optional<InfoBuffer::Cluster> InfoBuffer::Next() {
  if (bytes_.empty()) return std::nullopt;
  const auto item = static_cast<unsigned char>(bytes_[0]);
  if (item == isc_info_end) return std::nullopt;
  if (item == isc_info_truncated) throw EIBClientError("The client cut its information short");
  // Item and length take three bytes, so they must be there before the length is read.
  if (bytes_.size() < 3) throw EIBClientError("The client's information is malformed");
  const auto length = static_cast<std::size_t>(Integer(bytes_.substr(1, 2)));
  if (bytes_.size() < 3 + length) throw EIBClientError("The client's information is malformed");
  const Cluster cluster{item, bytes_.substr(3, length)};
  // Moves past this cluster, so the next call starts at the following item.
  bytes_.remove_prefix(3 + length);
  return cluster;
}

std::optional<std::string_view> InfoBuffer::Find(std::string_view bytes, unsigned char item) {
  InfoBuffer buffer(bytes);
  while (const auto cluster = buffer.Next())
    if (cluster->item == item) return cluster->data;
  return std::nullopt;
}

std::uint64_t InfoBuffer::Integer(std::string_view data) {
  std::uint64_t value = 0;
  // Runs from the last byte to the first because the lowest comes first: 2C 01 gives 300. Empty
  // data gives 0.
  for (std::size_t i = data.size(); i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(data[i]);
  return value;
}
