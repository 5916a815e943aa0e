// The code-text conversion against a small model of its rules written apart
// from it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/ConversionModel.h"
#include "platform/StrToInt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (TryStrToInt(text) != ConversionModel(text)) std::abort();
  return 0;
}
