#include "platform/library_file.h"

#include "image/pattern_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {
namespace {

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "library_file_" + name; }

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 16));
  return bytes;
}

// Bytes of the file through the view the image layout reads it by.
bool ReadFileBytes(LibraryFile& file, std::uint64_t offset, std::uint32_t size, std::uint8_t* out) {
  return ReadBytes(SourceMemory(file), static_cast<std::uint32_t>(offset), size, out);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  std::fclose(out);
}

TEST(LibraryFileTest, ReadsEveryByteAcrossBlocksAndOnlyTheBlocksAskedFor) {
  const std::string path = TempPath("whole");
  const std::vector<std::uint8_t> bytes = Pattern(300 * 1024 + 17, 3);
  WriteFile(path, bytes);
  LibraryFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, &error)) << error;
  EXPECT_EQ(file.size(), bytes.size());

  // A few bytes near the end cost one read; nothing else has been read.
  std::uint8_t tail[16];
  ASSERT_TRUE(ReadFileBytes(file, bytes.size() - 16, 16, tail));
  EXPECT_EQ(std::vector<std::uint8_t>(tail, tail + 16),
            std::vector<std::uint8_t>(bytes.end() - 16, bytes.end()));
  EXPECT_EQ(file.readCount(), 1u);

  // Every block once, the few buffers reused as the read streams through them: the first
  // block alone, then the rest kStreamBlocks to a read.
  std::vector<std::uint8_t> all(bytes.size());
  ASSERT_TRUE(ReadFileBytes(file, 0, static_cast<std::uint32_t>(all.size()), all.data()));
  EXPECT_EQ(all, bytes);
  const std::uint64_t blocks = (bytes.size() + LibraryFile::kBlockSize - 1) / LibraryFile::kBlockSize;
  EXPECT_EQ(file.readCount(),
            1 + 1 + (blocks - 1 + LibraryFile::kStreamBlocks - 1) / LibraryFile::kStreamBlocks);
  // A block still held costs nothing to read again.
  const std::uint64_t reads = file.readCount();
  ASSERT_TRUE(ReadFileBytes(file, bytes.size() - 16, 16, tail));
  EXPECT_EQ(file.readCount(), reads);
  EXPECT_EQ(file.Read(bytes.size(), 1).size, 0u);  // nothing past the end
  EXPECT_EQ(file.failure(), "");
  std::remove(path.c_str());
}

TEST(LibraryFileTest, ReusedForASmallerFileReadsOnlyThatFile) {
  const std::string big = TempPath("big");
  const std::string small = TempPath("small");
  WriteFile(big, Pattern(200 * 1024, 1));
  const std::vector<std::uint8_t> smallBytes = Pattern(1000, 9);
  WriteFile(small, smallBytes);
  LibraryFile file;
  std::string error;
  ASSERT_TRUE(file.Open(big, &error)) << error;
  std::vector<std::uint8_t> all(200 * 1024);
  ASSERT_TRUE(ReadFileBytes(file, 0, static_cast<std::uint32_t>(all.size()), all.data()));
  ASSERT_TRUE(file.Open(small, &error)) << error;
  EXPECT_EQ(file.size(), 1000u);
  std::vector<std::uint8_t> back(1000);
  ASSERT_TRUE(ReadFileBytes(file, 0, 1000, back.data()));
  EXPECT_EQ(back, smallBytes);
  EXPECT_EQ(file.Read(1000, 1).size, 0u);
  std::remove(big.c_str());
  std::remove(small.c_str());
}

TEST(LibraryFileTest, NamesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  const std::string fifo = TempPath("fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = TempPath("folder");
  ::rmdir(folder.c_str());
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {fifo, "is not a regular file"},  // opening it for reading would wait for a writer
      {"/dev/null", "is not a regular file"},
      {folder, "is a folder, not a file"},
      {TempPath("missing"), "cannot be opened: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LibraryFile file;
    std::string error;
    EXPECT_FALSE(file.Open(c.path, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.Read(0, 1).size, 0u);
  }
  std::remove(fifo.c_str());
  ::rmdir(folder.c_str());
}

TEST(LibraryFileTest, AFileThatShrinksOrChangesWhileReadIsAFailureNotASignal) {
  const std::string path = TempPath("shrinks");
  WriteFile(path, Pattern(256 * 1024, 5));
  {
    LibraryFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    EXPECT_GT(file.Read(0, 16).size, 0u);
    ASSERT_EQ(::truncate(path.c_str(), 100 * 1024), 0);
    // The block past the new end comes up short: the read fails, and so does every later one.
    EXPECT_EQ(file.Read(200 * 1024, 16).size, 0u);
    EXPECT_EQ(file.failure(), "changed while it was read");
    EXPECT_EQ(file.Read(0, 16).size, 0u);
  }
  {
    // Changed where nothing more is read: asking afterwards still finds it out.
    WriteFile(path, Pattern(4096, 5));
    LibraryFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    EXPECT_GT(file.Read(0, 4096).size, 0u);
    EXPECT_EQ(file.failure(), "");
    WriteFile(path, Pattern(8192, 6));
    EXPECT_EQ(file.failure(), "changed while it was read");
  }
  std::remove(path.c_str());
}

// The build-path search streams through the file in runs of blocks. Wherever the text sits,
// at a block's start, across the edge of a block or of a run, or past the reads that came
// before, the search through the file finds its first place, as it does in memory.
TEST(LibraryFileTest, TheSearchStreamingThroughTheFileFindsTheTextWhereverItSits) {
  const std::string path = TempPath("search");
  constexpr std::uint32_t kBlock = LibraryFile::kBlockSize;
  constexpr std::uint32_t kRun = LibraryFile::kStreamBlocks * kBlock;
  const std::uint32_t length = sizeof(kBuildPathPattern);
  // Text that starts like the build path everywhere, so every window is a candidate.
  std::vector<std::uint8_t> filler(3 * kRun + 5000);
  for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = kBuildPathPattern[i % 7];
  std::vector<std::uint32_t> places = {1, kBlock, kRun, 2 * kRun + kBlock,
                                       static_cast<std::uint32_t>(filler.size()) - length};
  for (std::uint32_t edge : {kBlock, 3 * kBlock, kRun, 2 * kRun}) {
    for (std::uint32_t before : {1u, 7u, length - 1}) places.push_back(edge - before);
  }
  for (const std::uint32_t place : places) {
    SCOPED_TRACE(place);
    std::vector<std::uint8_t> bytes = filler;
    std::memcpy(bytes.data() + place, kBuildPathPattern, length);
    WriteFile(path, bytes);
    LibraryFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    // A few scattered reads first, as the engine's would be, so that the ring is not empty.
    EXPECT_GT(file.Read(kRun + 3, 8).size, 0u);
    EXPECT_GT(file.Read(kBlock / 2, 8).size, 0u);
    const std::optional<std::uint32_t> found =
        FindPattern(SourceMemory(file), 1, static_cast<std::uint32_t>(bytes.size()) - 2,
                    kBuildPathPattern, kBuildPathLength);
    EXPECT_EQ(found, std::optional<std::uint32_t>(place));
    EXPECT_EQ(file.failure(), "");
    // No block is read twice, not even where windows cross from one run into the next: the
    // two scattered reads, then the rest in runs.
    const std::uint64_t blocks = (bytes.size() + kBlock - 1) / kBlock;
    EXPECT_LE(file.readCount(), 2 + (blocks - 1 + LibraryFile::kStreamBlocks - 1) /
                                        LibraryFile::kStreamBlocks);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace l2bi
