// FindPattern against glibc memmem and a plain scan, over one 64 MiB buffer shaped
// like a library image, with the build path as its last 14 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/pattern_search.h"
#include "support/buffer_memory.h"

namespace {

// Builds one deterministic image and times three searches for the same pattern over it:
// FindPattern reading through a BufferMemory mapped at kBase, glibc memmem over the raw vector,
// and a byte-by-byte scan. Each iteration checks that the match lands on the planted copy in the
// last kPatternSize bytes and fails the benchmark otherwise. Throughput counts the whole image per
// iteration.
constexpr std::uint32_t kBase = 0x10000000;
constexpr std::size_t kSize = 64u << 20;
// sizeof counts the whole array, so the planted copy and memmem's needle include the pattern's
// final zero byte.
constexpr std::size_t kPatternSize = sizeof l2bi::kBuildPathPattern;

// Runs of zero bytes, of ASCII text with backslashes and dots, and of random code bytes.
std::vector<std::uint8_t> MakeImage() {
  std::vector<std::uint8_t> image(kSize);
  // A fixed seed makes every process build the same bytes, so results from separate runs compare.
  std::mt19937 random(42);
  const char text[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \\\\..._";
  std::size_t at = 0;
  // The last kPatternSize bytes are reserved for the pattern; the clamp below keeps every run
  // short of them, e.g. a 4159-byte run with only 100 bytes left becomes 100.
  while (at < kSize - kPatternSize) {
    const std::size_t run = std::min<std::size_t>(64 + random() % 4096, kSize - kPatternSize - at);
    switch (random() % 3) {
      case 0: std::memset(&image[at], 0, run); break;
      case 1:
        for (std::size_t i = 0; i < run; ++i) image[at + i] = static_cast<std::uint8_t>(text[random() % (sizeof text - 1)]);
        break;
      default:
        for (std::size_t i = 0; i < run; ++i) image[at + i] = static_cast<std::uint8_t>(random());
    }
    at += run;
  }
  std::memcpy(&image[kSize - kPatternSize], l2bi::kBuildPathPattern, kPatternSize);
  return image;
}

const std::vector<std::uint8_t>& Image() {
  // Built once on first use and shared by all three benchmarks, so the 64 MiB fill happens before
  // any timed loop.
  static const std::vector<std::uint8_t> image = MakeImage();
  return image;
}

void FindPatternBuildPath(benchmark::State& state) {
  l2bi::BufferMemory memory;
  memory.Add(kBase, Image());
  for (auto _ : state) {
    auto match = l2bi::FindPattern(memory, kBase, kSize - 1, l2bi::kBuildPathPattern,
                                   l2bi::kBuildPathLength);
    benchmark::DoNotOptimize(match);
    // The only accepted match is the copy written at the end.
    if (match != kBase + kSize - kPatternSize) state.SkipWithError("wrong match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

void MemmemBuildPath(benchmark::State& state) {
  const std::vector<std::uint8_t>& image = Image();
  for (auto _ : state) {
    const void* match = memmem(image.data(), image.size(), l2bi::kBuildPathPattern, kPatternSize);
    benchmark::DoNotOptimize(match);
    if (match != image.data() + kSize - kPatternSize) state.SkipWithError("wrong match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

// Every offset, every byte compared one at a time.
void PlainScanBuildPath(benchmark::State& state) {
  const std::vector<std::uint8_t>& image = Image();
  const std::uint8_t* pattern = l2bi::kBuildPathPattern;
  for (auto _ : state) {
    const std::uint8_t* match = nullptr;
    // Stops at the first full match; the bound keeps image[i + j] inside the vector.
    for (std::size_t i = 0; i + kPatternSize <= image.size() && match == nullptr; ++i) {
      std::size_t j = 0;
      while (j < kPatternSize && image[i + j] == pattern[j]) ++j;
      if (j == kPatternSize) match = &image[i];
    }
    benchmark::DoNotOptimize(match);
    if (match != image.data() + kSize - kPatternSize) state.SkipWithError("wrong match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}

BENCHMARK(FindPatternBuildPath)->Name("FindPattern/BuildPath")->Unit(benchmark::kMillisecond);
BENCHMARK(MemmemBuildPath)->Name("memmem/BuildPath")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScanBuildPath)->Name("PlainScan/BuildPath")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
