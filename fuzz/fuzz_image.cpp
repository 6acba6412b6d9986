// An image made from the input at a chosen base: its range, the build path, and a search
// for a pattern from the input checked against the plain reference scan.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

#include "image/image_range.h"
#include "image/pattern_search.h"
#include "support/buffer_memory.h"
#include "support/reference_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint32_t base = input.ConsumeIntegral<std::uint32_t>();

  // A pattern for the free search, and where it starts and how far it runs.
  const std::size_t k = input.ConsumeIntegralInRange<std::size_t>(0, 24);
  const std::vector<std::uint8_t> pattern = input.ConsumeBytes<std::uint8_t>(k);
  const auto length = static_cast<std::uint32_t>(pattern.size());
  const std::uint32_t startOffset = input.ConsumeIntegralInRange<std::uint32_t>(0, 64);
  const std::uint32_t distance = input.ConsumeBool() ? input.ConsumeIntegral<std::uint32_t>()
                                                     : input.ConsumeIntegralInRange<std::uint32_t>(0, 4096);

  const std::vector<std::uint8_t> image = input.ConsumeRemainingBytes<std::uint8_t>();
  l2bi::BufferMemory memory;
  if (!memory.Add(base, image)) return 0;

  l2bi::ImageRange range{0, 0};
  if (l2bi::GetImageRange(memory, base, &range)) {
    const std::optional<std::uint32_t> path = l2bi::FindSourcePathReference(memory, range);
    if (path) {
      const std::optional<std::string> text = l2bi::ReadCString(memory, *path);
      if (!text || text->size() < 13) std::abort();
      if (std::memcmp(text->data() + text->size() - 13, l2bi::kBuildPathPattern, 13) != 0) std::abort();
      // From its first byte to its zero, the path lies inside the range.
      const std::uint64_t last = std::uint64_t{*path} + text->size();
      if (*path < range.start || last > range.end) std::abort();
    }
  }

  const std::uint32_t first = base + startOffset;
  const auto fast = l2bi::FindPattern(memory, first, distance, pattern.data(), length);
  const auto plain = l2bi::ReferenceFindPattern(memory, first, distance, pattern.data(), length);
  if (fast != plain) std::abort();
  // Every candidate filter this machine can run, not only the widest.
  for (const l2bi::SearchVectors vectors : l2bi::AvailableSearchVectors()) {
    if (l2bi::FindPatternWith(vectors, memory, first, distance, pattern.data(), length) != plain) {
      std::abort();
    }
  }
  return 0;
}
