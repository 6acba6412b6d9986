// Writes a client of realistic size for the scanner comparison: an Engine.dll of about
// 12 MiB and a Core.dll of about 3 MiB whose build path lies in the last tenth of its image,
// both loadable by Windows (and Wine) at distinct bases.
//   make_bench_client ENGINE_FILE CORE_FILE SEED
// A different SEED gives a different core file; the engine is the same for every seed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "support/pe_builder.h"

namespace {

using l2bi::Bytes;

constexpr std::uint32_t kEngineCodeSize = 12u << 20;
constexpr std::uint32_t kCoreDataSize = 3u << 20;
constexpr std::uint32_t kEngineBase = 0x20000000;  // clear of the core library's 0x10800000

// Runs of zeros, of path-like text and of random code bytes, as a library's data holds.
void FillLikeALibrary(Bytes& bytes, std::size_t from, std::size_t to, std::mt19937& random) {
  static const char kText[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \\\\..._";
  std::size_t at = from;
  while (at < to) {
    const std::size_t run = std::min<std::size_t>(64 + random() % 4096, to - at);
    const unsigned kind = random() % 3;
    for (std::size_t i = 0; i < run; ++i) {
      bytes[at + i] = kind == 0   ? 0
                      : kind == 1 ? static_cast<std::uint8_t>(kText[random() % (sizeof kText - 1)])
                                  : static_cast<std::uint8_t>(random());
    }
    at += run;
  }
}

Bytes Engine() {
  l2bi::PeBuilder pe;
  pe.imageBase = kEngineBase;
  pe.timestamp = 1400000000;
  const std::uint32_t textRva = pe.NextRva();
  const std::uint32_t dataRva = textRva + kEngineCodeSize;  // a whole number of pages
  Bytes code(kEngineCodeSize, 0xCC);  // int3 where the rest of the engine's code would be
  std::mt19937 random(1);
  FillLikeALibrary(code, 0x1000, code.size(), random);
  code[0] = 0xE9;  // jmp rel32 to +16: the export's thunk
  l2bi::Put32(code, 1, 16 - 5);
  code[16 + 26] = 0x68;  // push imm32: the protocol text's address
  l2bi::Put32(code, 16 + 27, kEngineBase + dataRva);
  code[16 + 31] = 0xC3;  // ret
  pe.AddSection(".text", l2bi::kScnText, code);
  const std::string text = "Protocol 152";
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  pe.AddSection(".rdata", l2bi::kScnRdata, data);
  pe.AddExport(l2bi::kTestPrepareLoad, textRva);
  return pe.Build();
}

Bytes Core(unsigned seed) {
  l2bi::PeBuilder pe;
  pe.imageBase = 0x10800000;
  pe.timestamp = 1234567890;
  Bytes data(kCoreDataSize);
  std::mt19937 random(seed);
  const std::size_t pathAt = kCoreDataSize - kCoreDataSize / 20;  // in the last tenth
  FillLikeALibrary(data, 0, pathAt, random);
  const std::string path = "D:\\work\\client" + std::to_string(seed) + "\\src\\Inc\\UnTemplate.h";
  data[pathAt] = 0;
  std::copy(path.begin(), path.end(), data.begin() + pathAt + 1);
  data[pathAt + 1 + path.size()] = 0;
  FillLikeALibrary(data, pathAt + path.size() + 2, data.size(), random);
  pe.AddSection(".text", l2bi::kScnText, Bytes{0xC3});
  pe.AddSection(".data", l2bi::kScnData | l2bi::kScnRead | l2bi::kScnWrite, data);
  return pe.Build();
}

bool Write(const char* path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_client ENGINE_FILE CORE_FILE SEED\n");
    return 2;
  }
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  if (!Write(argv[1], Engine()) || !Write(argv[2], Core(seed))) {
    std::fprintf(stderr, "make_bench_client: cannot write the files\n");
    return 1;
  }
  return 0;
}
