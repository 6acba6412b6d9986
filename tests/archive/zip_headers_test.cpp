// ZipLocalHeaderOffsets: the headers a zip's directory names, held to Python's zipfile on
// zips bsdtar writes and on a zip64 past 4 GiB of a client's thousands of files; bytes that
// are no zip, or whose directory cannot be followed, give no offsets at all.
#include "archive/zip_headers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_maker.h"
#include "platform/library_file.h"

namespace l2bi {
namespace {

// Python's zipfile's header offsets of the zip at `path`, in increasing order.
std::vector<std::uint64_t> ZipfileOffsets(const ScratchFolder& folder, const std::string& path) {
  const std::string listed = folder.path() + "/offsets.txt";
  const std::string command =
      "'" L2BI_PYTHON "' -c 'import sys, zipfile; print(*sorted({i.header_offset for i in "
      "zipfile.ZipFile(sys.argv[1]).infolist()}))' '" +
      path + "' > '" + listed + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(listed);
  std::vector<std::uint64_t> offsets;
  for (std::uint64_t offset = 0; in >> offset;) offsets.push_back(offset);
  return offsets;
}

std::vector<std::uint64_t> OffsetsOf(const Bytes& bytes) {
  BufferSource source(bytes.data(), bytes.size());
  return ZipLocalHeaderOffsets(source);
}

void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t Find(const Bytes& bytes, std::uint32_t signature, bool last) {
  std::size_t found = std::string::npos;
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (bytes[at] == (signature & 0xFF) && bytes[at + 1] == ((signature >> 8) & 0xFF) &&
        bytes[at + 2] == ((signature >> 16) & 0xFF) && bytes[at + 3] == signature >> 24) {
      found = at;
      if (!last) break;
    }
  }
  return found;
}

std::vector<FileSpec> SomeFiles() {
  std::vector<FileSpec> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back({"client/maps/" + std::to_string(i) + ".unr",
                     SampleBytes(1000 + 97 * i, static_cast<std::uint8_t>(i))});
  }
  files.push_back({"client/system/Engine.dll", SampleBytes(70000, 7)});
  return files;
}

TEST(ZipHeadersTest, NamesTheHeadersZipfileFinds) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"deflated", {"--format", "zip"}},
      {"stored", {"--format", "zip", "--options", "zip:compression=store"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes zip = MakeArchive(SomeFiles(), c.options);
    ASSERT_FALSE(zip.empty());
    const std::vector<std::uint64_t> expected = ZipfileOffsets(folder, folder.Write("a.zip", zip));
    ASSERT_EQ(expected.size(), SomeFiles().size());
    EXPECT_EQ(OffsetsOf(zip), expected);
    // A comment after the end record, as an archiver may write one.
    const std::size_t end = Find(zip, 0x06054B50, true);
    ASSERT_NE(end, std::string::npos);
    const std::string comment = "made for the test";
    PutLe(zip, end + 20, comment.size(), 2);
    zip.insert(zip.end(), comment.begin(), comment.end());
    EXPECT_EQ(OffsetsOf(zip), expected);
  }
}

TEST(ZipHeadersTest, NamesTheHeadersOfAZip64PastFourGiB) {
  ScratchFolder folder;
  const std::string engine = folder.Write("Engine.dll", SampleBytes(300000, 1));
  const std::string core = folder.Write("Core.dll", SampleBytes(100000, 2));
  const std::string zip = folder.path() + "/client.zip";
  const std::string command = "'" L2BI_PYTHON "' '" L2BI_LARGE_CLIENT_ARCHIVE "' zip '" + zip +
                              "' 4400000000 '" + engine + "' '" + core + "' 1048576 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  LibraryFile file;
  std::string error;
  ASSERT_TRUE(file.Open(zip, &error)) << error;
  ASSERT_GT(file.size(), std::uint64_t{1} << 32);
  const std::vector<std::uint64_t> offsets = ZipLocalHeaderOffsets(file);
  EXPECT_GT(offsets.size(), 4000u);
  EXPECT_GT(offsets.back(), std::uint64_t{1} << 32);
  EXPECT_EQ(offsets, ZipfileOffsets(folder, zip));
}

TEST(ZipHeadersTest, GivesNothingWhereTheDirectoryCannotBeFollowed) {
  const Bytes zip = MakeArchive(SomeFiles(), {"--format", "zip"});
  ASSERT_FALSE(zip.empty());
  ASSERT_FALSE(OffsetsOf(zip).empty());
  const std::size_t end = Find(zip, 0x06054B50, true);
  const std::size_t directory = Find(zip, 0x02014B50, false);
  ASSERT_NE(end, std::string::npos);
  ASSERT_NE(directory, std::string::npos);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"no bytes", {}},
      {"fewer bytes than an end record", Bytes(21, 0)},
      {"a tar", MakeArchive(SomeFiles(), {"--format", "ustar"})},
      {"a 7z", MakeArchive(SomeFiles(), {"--format", "7zip"})},
      {"the zip cut short", Bytes(zip.begin(), zip.end() - 1)},
  };
  const auto broken = [&](const char* name, std::size_t at, std::uint64_t value, int size) {
    Bytes bytes = zip;
    PutLe(bytes, at, value, size);
    cases.push_back({name, bytes});
  };
  broken("a directory that starts past the end record", end + 16, end + 1, 4);
  broken("a directory larger than the room before the end record", end + 12, end, 4);
  broken("more entries than the directory holds", end + 10, SomeFiles().size() + 1, 2);
  broken("a record that is not one", directory, 0x02014B51, 4);
  broken("a header past the directory's start", directory + 42, directory, 4);
  broken("a zip64 end record where there is none", end + 16, 0xFFFFFFFF, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(OffsetsOf(c.bytes).empty());
  }
}

}  // namespace
}  // namespace l2bi
