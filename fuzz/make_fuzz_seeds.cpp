// Turns real library files into starting inputs for the fuzz targets that read images, each
// in the form its target takes:
//   make_fuzz_seeds TARGET FOLDER FILE...
// writes one input into FOLDER for each FILE that is a 32-bit image (for image_file, for
// every FILE, as it is). TARGET is one of:
//   image_file  the file itself;
//   readers     the 24 bytes of fuzz_readers' header (ImageBase, SizeOfImage, the debug and
//               resource directories), then the file laid out as the loader would, from its
//               base on;
//   image       the file laid out, then the trailing bytes that make fuzz_image place it at
//               its ImageBase and search it for no pattern (FuzzedDataProvider takes numbers
//               from the end of an input).
// A laid-out image is cut to kMostImageBytes; bytes the layout cannot read are zeros.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/pe_headers.h"
#include "memory/byte_source.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Inputs much larger than this make every run of a target slow.
constexpr std::uint32_t kMostImageBytes = 1u << 20;

void Append32(Bytes& out, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
}

// The first `size` bytes of the image as laid out, zeros where it has none.
Bytes LaidOut(const l2bi::ImageFileView& view, std::uint32_t size) {
  Bytes image(size, 0);
  for (std::uint32_t at = 0; at < size;) {
    const l2bi::ByteSpan span = view.Readable(view.imageBase() + at);
    if (span.size == 0) {
      ++at;
      continue;
    }
    const std::uint32_t chunk = span.size < size - at ? span.size : size - at;
    std::copy(span.data, span.data + chunk, image.begin() + at);
    at += chunk;
  }
  return image;
}

std::optional<Bytes> Seed(const std::string& target, const Bytes& file) {
  if (target == "image_file") return file;
  l2bi::BufferSource source(file.data(), file.size());
  l2bi::ImageFileError error{};
  const std::optional<l2bi::ImageFileView> view = l2bi::ImageFileView::Parse(source, &error);
  if (!view) return std::nullopt;
  const std::uint32_t size = view->sizeOfImage() < kMostImageBytes ? view->sizeOfImage() : kMostImageBytes;
  const Bytes image = LaidOut(*view, size);

  Bytes seed;
  if (target == "readers") {
    const l2bi::PeHeaders headers = view->headers();
    const l2bi::DataDirectory debug =
        headers.DataDirectoryEntry(l2bi::kDebugDirectoryIndex).value_or(l2bi::DataDirectory{});
    const l2bi::DataDirectory resources =
        headers.DataDirectoryEntry(l2bi::kResourceDirectoryIndex).value_or(l2bi::DataDirectory{});
    Append32(seed, view->imageBase());
    Append32(seed, view->sizeOfImage());
    Append32(seed, debug.rva);
    Append32(seed, debug.size);
    Append32(seed, resources.rva);
    Append32(seed, resources.size);
    seed.insert(seed.end(), image.begin(), image.end());
    return seed;
  }
  if (target == "image") {
    // fuzz_image takes, from the end: the base (4 bytes, the last one the highest), the
    // pattern's length (0), the search's start offset (0), a choice of the short distances
    // (0: the next two bytes, modulo 4097, give it) and that distance (4096).
    seed = image;
    const std::uint8_t tail[] = {0x00, 0x10,  // the distance: 0x1000
                                 0x00,        // the short distances
                                 0x00,        // start offset 0
                                 0x00,        // no pattern
                                 static_cast<std::uint8_t>(view->imageBase()),
                                 static_cast<std::uint8_t>(view->imageBase() >> 8),
                                 static_cast<std::uint8_t>(view->imageBase() >> 16),
                                 static_cast<std::uint8_t>(view->imageBase() >> 24)};
    seed.insert(seed.end(), std::begin(tail), std::end(tail));
    return seed;
  }
  return std::nullopt;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds image_file|readers|image FOLDER FILE...\n");
    return 2;
  }
  const std::string target = argv[1];
  if (target != "image_file" && target != "readers" && target != "image") {
    std::fprintf(stderr, "make_fuzz_seeds: %s: not a target that reads images\n", target.c_str());
    return 2;
  }
  const std::string folder = argv[2];
  int written = 0;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "make_fuzz_seeds: %s: cannot be read\n", argv[i]);
      return 1;
    }
    const std::optional<Bytes> seed = Seed(target, file);
    if (!seed) continue;
    std::ofstream out(folder + "/" + BaseName(argv[i]), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed->data()), static_cast<std::streamsize>(seed->size()));
    if (!out) {
      std::fprintf(stderr, "make_fuzz_seeds: %s/%s: cannot be written\n", folder.c_str(),
                   BaseName(argv[i]).c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d\n", written);
  return 0;
}
