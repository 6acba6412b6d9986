// The readers of a library's facts over an image made from the input: the first 24 bytes
// give the base, SizeOfImage (0: the image's own size) and the debug and resource
// directories; the rest is the image, at that base. The file cipher reads the input's head.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/file_cipher.h"
#include "image/debug_record.h"
#include "image/version_resource.h"
#include "support/buffer_memory.h"

namespace {

std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// No string can be longer than the bytes it was read from (a UTF-8 character takes at most
// 3 bytes for the 2 of its UTF-16 unit, or 4 for a pair of 4).
void CheckLength(const std::optional<std::string>& text, std::size_t imageSize) {
  if (text && text->size() > imageSize * 3 / 2 + 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::uint32_t> cipher = l2bi::FileCipherNumber(data, size);
  if (cipher && (*cipher > 999 || size < l2bi::kFileCipherHeaderSize)) std::abort();

  constexpr std::size_t kHeader = 24;
  if (size < kHeader) return 0;
  const std::uint32_t base = Load32(data);
  std::uint32_t sizeOfImage = Load32(data + 4);
  const l2bi::DataDirectory debug{Load32(data + 8), Load32(data + 12)};
  const l2bi::DataDirectory resources{Load32(data + 16), Load32(data + 20)};
  std::vector<std::uint8_t> image(data + kHeader, data + size);
  if (sizeOfImage == 0) sizeOfImage = static_cast<std::uint32_t>(image.size());

  l2bi::BufferMemory memory;
  if (!memory.Add(base, image)) return 0;
  const l2bi::DebugRecord record = l2bi::ReadDebugRecord(memory, {base, sizeOfImage}, debug);
  CheckLength(record.pdbPath, image.size());
  const l2bi::VersionStrings strings = l2bi::ReadVersionStrings(memory, {base, sizeOfImage}, resources);
  CheckLength(strings.fileVersion, image.size());
  CheckLength(strings.productVersion, image.size());
  CheckLength(strings.productName, image.size());
  return 0;
}
