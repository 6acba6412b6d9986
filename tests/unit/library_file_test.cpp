#include "platform/library_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

  // Every block once: the few buffers are reused as the read streams through them.
  std::vector<std::uint8_t> all(bytes.size());
  ASSERT_TRUE(ReadFileBytes(file, 0, static_cast<std::uint32_t>(all.size()), all.data()));
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(file.readCount(), 1 + (bytes.size() + LibraryFile::kBlockSize - 1) / LibraryFile::kBlockSize);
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

}  // namespace
}  // namespace l2bi
