// ArchiveReader over archives that bsdtar writes and over RAR and cab files built here: the
// same bytes out as went in for every format and method, and every way an archive can fail.
#include "archive/archive_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_maker.h"
#include "archive/read_all.h"
#include "support/counting_source.h"

namespace l2bi {
namespace {

// A client's two libraries in their system folder, and a file too small to fill a head.
std::vector<FileSpec> ClientFiles() {
  return {
      {"system/Engine.dll", SampleBytes(300 * 1024 + 7, 1)},
      {"system/Core.dll", SampleBytes(70 * 1024, 2)},
      {"system/l2.ini", {'L', 0, '2', 0}},
  };
}

void ExpectClientFiles(const ReadResult& result, const std::vector<FileSpec>& files) {
  EXPECT_EQ(result.open, ArchiveStatus::kOk) << result.message;
  EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
  for (const FileSpec& file : files) {
    SCOPED_TRACE(file.name);
    const ReadEntry* read = result.Find(file.name);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->entry.kind, ArchiveEntryKind::kFile);
    EXPECT_FALSE(read->entry.encrypted);
    EXPECT_EQ(read->data, ArchiveStatus::kOk) << read->message;
    EXPECT_TRUE(read->bytes == file.bytes);
    if (read->entry.size) {
      EXPECT_EQ(*read->entry.size, file.bytes.size());
    }
  }
}

TEST(ArchiveReaderTest, GivesBackTheSameBytesInEveryFormatAndMethodBsdtarWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* format;                // a part of libarchive's name for the format
    std::vector<std::string> filters;  // outermost first
  };
  const Case cases[] = {
      {"zip, stored", {"--format", "zip", "--options", "zip:compression=store"}, "ZIP", {}},
      {"zip, deflate", {"--format", "zip", "--options", "zip:compression=deflate"}, "ZIP", {}},
      {"7z, copy", {"--format", "7zip", "--options", "7zip:compression=copy"}, "7-Zip", {}},
      {"7z, LZMA", {"--format", "7zip", "--options", "7zip:compression=lzma1"}, "7-Zip", {}},
      {"7z, LZMA2", {"--format", "7zip", "--options", "7zip:compression=lzma2"}, "7-Zip", {}},
      {"7z, bzip2", {"--format", "7zip", "--options", "7zip:compression=bzip2"}, "7-Zip", {}},
      {"7z, deflate", {"--format", "7zip", "--options", "7zip:compression=deflate"}, "7-Zip", {}},
      {"7z, PPMd", {"--format", "7zip", "--options", "7zip:compression=ppmd"}, "7-Zip", {}},
      {"ustar", {"--format", "ustar"}, "ustar", {}},
      {"pax", {"--format", "pax"}, "pax", {}},
      {"GNU tar", {"--format", "gnutar"}, "GNU tar", {}},
      {"tar.gz", {"--format", "ustar", "-z"}, "tar", {"gzip"}},
      {"tar.bz2", {"--format", "ustar", "-j"}, "tar", {"bzip2"}},
      {"tar.xz", {"--format", "ustar", "-J"}, "tar", {"xz"}},
      {"tar.zst", {"--format", "ustar", "--zstd"}, "tar", {"zstd"}},
  };
  const std::vector<FileSpec> files = ClientFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes archive = MakeArchive(files, c.options);
    ASSERT_FALSE(archive.empty());
    const ReadResult result = ReadAll({archive});
    ExpectClientFiles(result, files);
    EXPECT_NE(result.format.find(c.format), std::string::npos) << result.format;
    EXPECT_EQ(result.filters, c.filters);
  }
}

TEST(ArchiveReaderTest, PpmdDataIsReadWholeWhereverTheFilesBlocksEnd) {
  // libarchive's 7z reader, given PPMd data that ends in the middle of a symbol, reads on past
  // it; near the end of the archive that ran into the end of the file ("Truncated 7z file
  // data") for several of these when each block of 16 KiB was handed over as it came.
  for (std::uint8_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(static_cast<int>(seed));
    const std::vector<FileSpec> files = {
        {"system/Textures.utx", SampleBytes(60000 + seed * 5813u, seed)},
        {"system/l2.ini", {'L', 0, '2', 0}},
    };
    const Bytes archive =
        MakeArchive(files, {"--format", "7zip", "--options", "7zip:compression=ppmd"});
    ASSERT_FALSE(archive.empty());
    ExpectClientFiles(ReadAll({archive}, kMaxArchiveEntrySize, 16 * 1024), files);
  }
}

TEST(ArchiveReaderTest, ReadsTheFormatsBuiltByteByByte) {
  struct Case {
    const char* name;
    Bytes (*make)(const std::vector<FileSpec>&);
    const char* format;
    const char* separator;  // how the format writes a folder's name
  };
  const Case cases[] = {
      {"RAR 4", StoredRar4, "RAR", "/"},
      {"RAR 5", StoredRar5, "RAR5", "/"},
      {"cab", StoredCab, "CAB", "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileSpec> stored = ClientFiles();
    for (FileSpec& file : stored) file.name.replace(file.name.find('/'), 1, c.separator);
    const ReadResult result = ReadAll({c.make(stored)});
    // Every format reads a folder's name back with "/".
    ExpectClientFiles(result, ClientFiles());
    EXPECT_NE(result.format.find(c.format), std::string::npos) << result.format;
    EXPECT_TRUE(result.filters.empty());
  }
}

TEST(ArchiveReaderTest, AnArchiveOfNoEntriesEndsAtOnce) {
  ScratchFolder folder;
  folder.Write("empty/.keep", {});
  for (const char* format : {"zip", "7zip", "ustar"}) {
    SCOPED_TRACE(format);
    const Bytes archive = Bsdtar(folder, {"--format", format, "--exclude",
                                          "*", "empty"});
    ASSERT_FALSE(archive.empty());
    const ReadResult result = ReadAll({archive});
    EXPECT_EQ(result.open, ArchiveStatus::kOk) << result.message;
    EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
    EXPECT_TRUE(result.entries.empty());
  }
}

TEST(ArchiveReaderTest, NamesAreTheBytesStoredWhateverTheyHold) {
  // Through bsdtar's renaming (-s, links' targets left alone), kept as given (-P).
  ScratchFolder folder;
  folder.Write("a", {'a'});
  const std::string control = std::string("sys\x01tem\x1B[2J\n/Engine.dll");
  folder.Write("b", {'b'});
  const std::vector<std::string> rename = {
      "-P", "-s", ",^a$,../../Engine.dll,", "-s", ",^b$,/abs/Core.dll,"};
  for (const char* format : {"zip", "7zip", "pax", "gnutar"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> arguments = {"--format", format};
    arguments.insert(arguments.end(), rename.begin(), rename.end());
    arguments.insert(arguments.end(), {"a", "b"});
    const Bytes archive = Bsdtar(folder, arguments);
    ASSERT_FALSE(archive.empty());
    const ReadResult result = ReadAll({archive});
    EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
    ASSERT_NE(result.Find("../../Engine.dll"), nullptr);
    EXPECT_EQ(result.Find("../../Engine.dll")->bytes, Bytes{'a'});
    ASSERT_NE(result.Find("/abs/Core.dll"), nullptr);
    EXPECT_EQ(result.Find("/abs/Core.dll")->bytes, Bytes{'b'});
  }

  // Control characters and UTF-8 in names written by the file system itself.
  const std::vector<FileSpec> files = {
      {control, {'c'}},
      {"Клиент/Engine.dll", {'d'}},
  };
  for (const char* format : {"zip", "7zip", "pax", "ustar"}) {
    SCOPED_TRACE(format);
    const ReadResult result = ReadAll({MakeArchive(files, {"--format", format})});
    EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
    for (const FileSpec& file : files) {
      const ReadEntry* read = result.Find(file.name);
      ASSERT_NE(read, nullptr) << file.name;
      EXPECT_EQ(read->bytes, file.bytes);
    }
  }
}

TEST(ArchiveReaderTest, SaysWhichNamesAreUtf8AndKeepsTheOthersAsStored) {
  const std::string latin1 = "Cli\xE9nt/Engine.dll";  // é in ISO 8859-1: not UTF-8
  const std::string utf8 = "Cli\xC3\xA9nt/Core.dll";   // é in UTF-8
  // A zip made with bsdtar marks its names UTF-8 whatever they are; ustar states no
  // character set, 7z stores UTF-16, RAR 5 UTF-8, and RAR 4 UTF-8 under its Unicode flag.
  struct Case {
    const char* name;
    Bytes archive;
    const std::string& path;
    bool isUtf8;
  };
  const Case cases[] = {
      {"ustar, Latin-1", MakeArchive({{latin1, {'x'}}}, {"--format", "ustar"}), latin1, false},
      {"7z, UTF-8", MakeArchive({{utf8, {'x'}}}, {"--format", "7zip"}), utf8, true},
      {"zip, UTF-8", MakeArchive({{utf8, {'x'}}}, {"--format", "zip"}), utf8, true},
      {"pax, UTF-8", MakeArchive({{utf8, {'x'}}}, {"--format", "pax"}), utf8, true},
      {"RAR 5, UTF-8", StoredRar5({{utf8, {'x'}}}), utf8, true},
      {"RAR 4, UTF-8", StoredRar4({{utf8, {'x'}}}), utf8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult result = ReadAll({c.archive});
    ASSERT_EQ(result.entries.size(), 1u) << result.message;
    EXPECT_EQ(result.entries[0].entry.path, c.path);
    EXPECT_EQ(result.entries[0].entry.pathIsUtf8, c.isUtf8);
    EXPECT_FALSE(result.entries[0].entry.pathUnreadable);
  }
}

TEST(ArchiveReaderTest, ReportsLinksAndFoldersAsWhatTheyAreWithTheirTargets) {
  ScratchFolder folder;
  folder.Write("system/Engine.dll", SampleBytes(100, 3));
  ASSERT_EQ(symlink("/etc/passwd", (folder.path() + "/system/Core.dll").c_str()), 0);
  ASSERT_EQ(link((folder.path() + "/system/Engine.dll").c_str(),
                 (folder.path() + "/system/Engine2.dll").c_str()),
            0);
  for (const char* format : {"pax", "zip"}) {
    SCOPED_TRACE(format);
    const Bytes archive = Bsdtar(folder, {"--format", format, "system"});
    const ReadResult result = ReadAll({archive});
    EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
    ASSERT_NE(result.Find("system/"), nullptr);
    EXPECT_EQ(result.Find("system/")->entry.kind, ArchiveEntryKind::kFolder);
    const ReadEntry* symbolic = result.Find("system/Core.dll");
    ASSERT_NE(symbolic, nullptr);
    EXPECT_EQ(symbolic->entry.kind, ArchiveEntryKind::kSymbolicLink);
    EXPECT_EQ(symbolic->entry.linkTarget, "/etc/passwd");
    EXPECT_TRUE(symbolic->bytes.empty());
  }
  // tar keeps the second name of a file as a hard link to the first.
  const ReadResult tar = ReadAll({Bsdtar(folder, {"--format", "pax", "system"})});
  const ReadEntry* first = tar.Find("system/Engine.dll");
  const ReadEntry* second = tar.Find("system/Engine2.dll");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Which of the two names is the link depends on the order bsdtar met them.
  const ReadEntry* hard = first->entry.kind == ArchiveEntryKind::kHardLink ? first : second;
  const ReadEntry* file = hard == first ? second : first;
  EXPECT_EQ(hard->entry.kind, ArchiveEntryKind::kHardLink);
  EXPECT_EQ(hard->entry.linkTarget, file->entry.path);
  EXPECT_EQ(file->entry.kind, ArchiveEntryKind::kFile);
}

TEST(ArchiveReaderTest, TellsDataThatIsNoArchiveFromAnArchiveItCannotRead) {
  const Bytes pe = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  ScratchFolder folder;
  folder.Write("Engine.dll", SampleBytes(4096, 4));
  const Bytes gzipOfALibrary =
      Bsdtar(folder, {"--format", "raw", "-z", "Engine.dll"});
  struct Case {
    const char* name;
    Bytes bytes;
    ArchiveStatus status;
    const char* message;
  };
  const Case cases[] = {
      {"nothing", {}, ArchiveStatus::kNotAnArchive, "an empty file"},
      {"a library", pe, ArchiveStatus::kNotAnArchive, "it begins 4D 5A "},
      // Shown as hex and printable ASCII: the line break is a dot, never a line break.
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, ArchiveStatus::kNotAnArchive,
       "it begins 68 65 6C 6C 6F 0A (\"hello.\")"},
      {"a gzip of a library", gzipOfALibrary, ArchiveStatus::kNotAnArchive,
       "gzip-compressed data that holds no archive"},
      {"an mtree list, by its mark", {'#', 'm', 't', 'r', 'e', 'e', '\n', '.', '/', 'x', '\n'},
       ArchiveStatus::kUnsupported, "an mtree file"},
      {"lzop, which only the lzop program unpacks",
       {0x89, 'L', 'Z', 'O', 0x00, '\r', '\n', 0x1A, '\n', 0x10, 0x30}, ArchiveStatus::kUnsupported,
       "only by running the lzop program"},
      {"a zip signature alone", {'P', 'K', 3, 4}, ArchiveStatus::kDamaged, "Truncated ZIP"},
      {"a 7z signature alone", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, ArchiveStatus::kDamaged,
       "its bytes end early or contradict themselves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult result = ReadAll({c.bytes});
    EXPECT_EQ(result.open, c.status) << StatusName(result.open) << ": " << result.message;
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
  }
}

// Cuts each archive at several points: its header, its first entry's data, its last
// entry's, its index. Every cut fails as a damaged archive, never as a whole one.
TEST(ArchiveReaderTest, ATruncatedArchiveIsDamagedWhereverItIsCut) {
  const std::vector<FileSpec> files = ClientFiles();
  struct Case {
    std::vector<std::string> options;
    // Cuts this many bytes short of the end. Not for a plain tar, which ends in zeros (its
    // end marker, then padding to a whole record); nor one byte short of a zip, whose
    // streaming reader takes over when the record that ends a zip is cut, and reads every
    // entry from its own header.
    std::vector<std::size_t> shortOfEnd;
    // The shortest cut that is still recognisably an archive. A tar header is 512 bytes, and
    // a cut one is no archive at all.
    std::size_t recognisable;
  };
  const Case cases[] = {
      {{"--format", "zip"}, {300}, 4},
      {{"--format", "7zip"}, {300, 1}, 6},
      {{"--format", "ustar", "-J"}, {300, 1}, 6},
      {{"--format", "ustar", "-z"}, {300, 1}, 3},
      {{"--format", "gnutar"}, {}, 512},
  };
  for (const Case& c : cases) {
    const Bytes archive = MakeArchive(files, c.options);
    ASSERT_GT(archive.size(), 2048u);
    std::vector<std::size_t> cuts = {12, 40, 100, 700, archive.size() / 2};
    for (const std::size_t shortBy : c.shortOfEnd) cuts.push_back(archive.size() - shortBy);
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? c.options[2] : "") + " cut at " +
                   std::to_string(cut) + " of " + std::to_string(archive.size()));
      const ReadResult result = ReadAll({Bytes(archive.begin(), archive.begin() + cut)});
      EXPECT_EQ(result.last,
                cut < c.recognisable ? ArchiveStatus::kNotAnArchive : ArchiveStatus::kDamaged)
          << result.message;
      EXPECT_FALSE(result.message.empty());
    }
  }
}

TEST(ArchiveReaderTest, CorruptDataIsDamaged) {
  const std::vector<FileSpec> files = ClientFiles();
  for (const char* format : {"zip", "7zip"}) {
    SCOPED_TRACE(format);
    Bytes archive = MakeArchive(files, {"--format", format});
    // Bytes in the middle of the compressed data, well away from the headers.
    for (std::size_t at = archive.size() / 3; at < archive.size() / 3 + 16; ++at) archive[at] ^= 0x5A;
    const ReadResult result = ReadAll({archive});
    EXPECT_EQ(result.last, ArchiveStatus::kDamaged)
        << StatusName(result.last) << ": " << result.message;
  }
  // A stored RAR 4 entry whose data no longer has its CRC, and one whose header no longer has.
  Bytes rar = StoredRar4(files);
  rar[rar.size() - 20] ^= 1;
  EXPECT_EQ(ReadAll({rar}).last, ArchiveStatus::kDamaged);
  Bytes header = StoredRar4(files);
  header[7 + 13 + 30] ^= 1;  // inside the first file header's name
  EXPECT_EQ(ReadAll({header}).last, ArchiveStatus::kDamaged);
}

TEST(ArchiveReaderTest, AnEncryptedEntryIsSaidToBeEncryptedAndNeverRead) {
  for (const char* method : {"traditional", "aes128", "aes256"}) {
    SCOPED_TRACE(method);
    const Bytes archive = MakeArchive(
        ClientFiles(), {"--format", "zip", "--options", std::string("zip:encryption=") + method,
                        "--passphrase", "secret"});
    ASSERT_FALSE(archive.empty());
    const ReadResult result = ReadAll({archive});
    EXPECT_EQ(result.last, ArchiveStatus::kEnd) << result.message;
    const ReadEntry* engine = result.Find("system/Engine.dll");
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->entry.encrypted);
    EXPECT_EQ(engine->data, ArchiveStatus::kEncrypted);
    EXPECT_EQ(engine->message, "the entry is encrypted");
    EXPECT_TRUE(engine->bytes.empty());
  }
  // The same for a head read.
  const Bytes archive = MakeArchive(
      ClientFiles(), {"--format", "zip", "--options", "zip:encryption=traditional",
                      "--passphrase", "secret"});
  BufferSource source(archive.data(), archive.size());
  ArchiveReader reader;
  ASSERT_EQ(reader.Open({&source}), ArchiveStatus::kOk);
  ArchiveEntry entry;
  ASSERT_EQ(reader.NextEntry(&entry), ArchiveStatus::kOk);
  Bytes head;
  EXPECT_EQ(reader.ReadHead(28, &head), ArchiveStatus::kEncrypted);
  EXPECT_EQ(reader.unpackedBytes(), 0u);
}

// A zip of one stored entry with its compression method changed in both its headers.
Bytes ZipWithMethod(std::uint16_t method) {
  Bytes zip = MakeArchive({{"Engine.dll", SampleBytes(1000, 5)}},
                          {"--format", "zip", "--options", "zip:compression=store"});
  EXPECT_EQ(Get32(zip, 0), 0x04034B50u);  // local file header
  Put16(zip, 8, method);                  // .compression
  for (std::size_t at = 0; at + 4 <= zip.size(); ++at) {
    if (Get32(zip, at) == 0x02014B50u) Put16(zip, at + 10, method);  // central .compression
  }
  return zip;
}

TEST(ArchiveReaderTest, AnUnsupportedCompressionMethodIsNamed) {
  const ReadResult result = ReadAll({ZipWithMethod(97)});  // WavPack
  ASSERT_EQ(result.entries.size(), 1u) << result.message;
  EXPECT_EQ(result.entries[0].data, ArchiveStatus::kUnsupported) << result.entries[0].message;
  EXPECT_NE(result.entries[0].message.find("97"), std::string::npos) << result.entries[0].message;
}

// 64 MiB of zeros in a zip (about 64 KiB of deflate).
Bytes ZipOfZeros(std::uint64_t* size) {
  *size = 64 * 1024 * 1024;
  ScratchFolder folder;
  const std::string path = folder.Write("Engine.dll", {});
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(*size)), 0);
  return Bsdtar(folder, {"--format", "zip", "Engine.dll"});
}

TEST(ArchiveReaderTest, AnEntryLargerThanTheLimitIsRefusedBeforeOrWhileItUnpacks) {
  std::uint64_t size = 0;
  const Bytes bomb = ZipOfZeros(&size);
  ASSERT_LT(bomb.size(), size / 100);
  constexpr std::uint64_t kLimit = 1024 * 1024;

  // The sizes it states are enough to refuse it: nothing is unpacked.
  const ReadResult stated = ReadAll({bomb}, kLimit);
  ASSERT_EQ(stated.entries.size(), 1u) << stated.message;
  EXPECT_EQ(stated.entries[0].data, ArchiveStatus::kTooLarge);
  EXPECT_EQ(stated.unpacked, 0u);

  // The same data with its sizes claiming 1000 bytes in both headers: only unpacking tells,
  // and it stops right after the limit, not at the 64 MiB.
  Bytes lying = bomb;
  Put32(lying, 22, 1000);  // local header .uncompressed_size
  for (std::size_t at = 0; at + 4 <= lying.size(); ++at) {
    if (Get32(lying, at) == 0x02014B50u) Put32(lying, at + 24, 1000);  // central's
  }
  const ReadResult unpacked = ReadAll({lying}, kLimit);
  ASSERT_EQ(unpacked.entries.size(), 1u) << unpacked.message;
  EXPECT_EQ(unpacked.entries[0].entry.size, std::optional<std::uint64_t>(1000));
  EXPECT_EQ(unpacked.entries[0].data, ArchiveStatus::kTooLarge) << unpacked.entries[0].message;
  EXPECT_GT(unpacked.unpacked, kLimit);
  EXPECT_LT(unpacked.unpacked, 2 * kLimit);

  // Its head costs one block of unpacking, not the entry.
  BufferSource source(lying.data(), lying.size());
  ArchiveReader reader;
  ASSERT_EQ(reader.Open({&source}), ArchiveStatus::kOk);
  ArchiveEntry entry;
  ASSERT_EQ(reader.NextEntry(&entry), ArchiveStatus::kOk);
  Bytes head;
  ASSERT_EQ(reader.ReadHead(28, &head), ArchiveStatus::kOk);
  EXPECT_EQ(head, Bytes(28, 0));
  EXPECT_LT(reader.unpackedBytes(), kLimit);

  // Within the limit the whole of it reads.
  const ReadResult whole = ReadAll({bomb}, size);
  ASSERT_EQ(whole.entries.size(), 1u);
  EXPECT_EQ(whole.entries[0].data, ArchiveStatus::kOk);
  EXPECT_EQ(whole.entries[0].bytes, Bytes(size, 0));
}

// Each entry's data as StreamData hands it over, gathered: the pieces and their count.
struct Streamed : EntryDataSink {
  Bytes bytes;
  std::size_t pieces = 0;
  void Take(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    ++pieces;
  }
};

// StreamData gives, a piece at a time, exactly the bytes and the result ReadData gives of the
// same entry: compressed or not, in the formats the page is given, and a sparse file's hole
// (which the archive does not store) as zeros.
TEST(ArchiveReaderTest, StreamsAnEntrysDataInPiecesAsReadDataReadsItWhole) {
  ScratchFolder folder;
  const Bytes head = SampleBytes(5000, 3);
  const std::string sparse = folder.Write("system/Engine.dll", head);
  // 5000 bytes, a hole to 3 MiB, and 5 more.
  ASSERT_EQ(std::system(("truncate -s 3145728 '" + sparse + "' && printf tail5 >> '" + sparse + "'").c_str()), 0);
  Bytes whole = head;
  whole.resize(3145728, 0);
  whole.insert(whole.end(), {'t', 'a', 'i', 'l', '5'});
  const Bytes sparseTar = Bsdtar(folder, {"--format", "pax", "--read-sparse", "system/Engine.dll"});
  ASSERT_FALSE(sparseTar.empty());
  ASSERT_LT(sparseTar.size(), whole.size() / 2) << "the hole is stored";

  const std::vector<FileSpec> files = ClientFiles();
  struct Case {
    const char* name;
    Bytes archive;
  };
  const Case cases[] = {
      {"zip, deflate", MakeArchive(files, {"--format", "zip"})},
      {"zip, stored", MakeArchive(files, {"--format", "zip", "--options", "zip:compression=store"})},
      {"7z, LZMA2", MakeArchive(files, {"--format", "7zip"})},
      {"tar.xz", MakeArchive(files, {"--format", "ustar", "-J"})},
      {"a sparse file in a pax tar", sparseTar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferSource wholeSource(c.archive.data(), c.archive.size());
    BufferSource streamSource(c.archive.data(), c.archive.size());
    ArchiveReader reading;
    ArchiveReader streaming;
    ASSERT_EQ(reading.Open({&wholeSource}), ArchiveStatus::kOk) << reading.message();
    ASSERT_EQ(streaming.Open({&streamSource}), ArchiveStatus::kOk) << streaming.message();
    ArchiveEntry entry;
    ArchiveEntry streamedEntry;
    std::size_t read = 0;
    while (reading.NextEntry(&entry) == ArchiveStatus::kOk) {
      ASSERT_EQ(streaming.NextEntry(&streamedEntry), ArchiveStatus::kOk);
      ASSERT_EQ(streamedEntry.path, entry.path);
      if (entry.kind != ArchiveEntryKind::kFile) continue;
      SCOPED_TRACE(entry.path);
      Bytes bytes;
      Streamed streamed;
      ASSERT_EQ(reading.ReadData(kMaxArchiveEntrySize, &bytes), ArchiveStatus::kOk);
      ASSERT_EQ(streaming.StreamData(kMaxArchiveEntrySize, &streamed), ArchiveStatus::kOk)
          << streaming.message();
      EXPECT_TRUE(streamed.bytes == bytes);
      EXPECT_EQ(streamed.pieces == 0, bytes.empty());
      if (entry.path == "system/Engine.dll" && bytes.size() == whole.size()) {
        EXPECT_TRUE(bytes == whole);
      }
      // Its data was given once.
      EXPECT_EQ(streaming.StreamData(kMaxArchiveEntrySize, &streamed), ArchiveStatus::kEnd);
      ++read;
    }
    EXPECT_EQ(streaming.NextEntry(&streamedEntry), ArchiveStatus::kEnd);
    EXPECT_GT(read, 0u);
  }
}

// A bomb is refused as ReadData refuses it: from its stated size before any piece, or as soon
// as what it unpacks passes the limit, with no more than the limit handed over.
TEST(ArchiveReaderTest, AStreamedEntryLargerThanTheLimitStopsAtTheLimit) {
  std::uint64_t size = 0;
  const Bytes bomb = ZipOfZeros(&size);
  constexpr std::uint64_t kLimit = 1024 * 1024;
  Bytes lying = bomb;
  Put32(lying, 22, 1000);  // local header .uncompressed_size
  for (std::size_t at = 0; at + 4 <= lying.size(); ++at) {
    if (Get32(lying, at) == 0x02014B50u) Put32(lying, at + 24, 1000);  // central's
  }
  struct Case {
    const char* name;
    const Bytes* archive;
    bool anyGiven;
  };
  for (const Case& c : {Case{"its stated size", &bomb, false}, Case{"unpacking it", &lying, true}}) {
    SCOPED_TRACE(c.name);
    BufferSource source(c.archive->data(), c.archive->size());
    ArchiveReader reader;
    ASSERT_EQ(reader.Open({&source}), ArchiveStatus::kOk);
    ArchiveEntry entry;
    ASSERT_EQ(reader.NextEntry(&entry), ArchiveStatus::kOk);
    Streamed streamed;
    EXPECT_EQ(reader.StreamData(kLimit, &streamed), ArchiveStatus::kTooLarge);
    EXPECT_NE(reader.message().find("more than the 1048576"), std::string::npos)
        << reader.message();
    EXPECT_EQ(!streamed.bytes.empty(), c.anyGiven);
    EXPECT_LE(streamed.bytes.size(), kLimit);
    EXPECT_LT(reader.unpackedBytes(), 2 * kLimit);
  }
}

TEST(ArchiveReaderTest, ReadsTheHeadsOfEntriesAndSkipsTheirRest) {
  const std::vector<FileSpec> files = ClientFiles();
  const std::vector<std::vector<std::string>> formats = {
      {"--format", "zip"}, {"--format", "7zip"}, {"--format", "ustar", "-J"}};
  for (const std::vector<std::string>& options : formats) {
    SCOPED_TRACE(options[1]);
    const Bytes archive = MakeArchive(files, options);
    BufferSource source(archive.data(), archive.size());
    ArchiveReader reader;
    ASSERT_EQ(reader.Open({&source}), ArchiveStatus::kOk) << reader.message();
    std::size_t seen = 0;
    ArchiveEntry entry;
    while (reader.NextEntry(&entry) == ArchiveStatus::kOk) {
      const FileSpec* file = nullptr;
      for (const FileSpec& f : files) {
        if (f.name == entry.path) file = &f;
      }
      if (file == nullptr) continue;
      ++seen;
      Bytes head = {0xCC};
      ASSERT_EQ(reader.ReadHead(28, &head), ArchiveStatus::kOk) << reader.message();
      const std::size_t expected = std::min<std::size_t>(28, file->bytes.size());
      EXPECT_EQ(head, Bytes(file->bytes.begin(), file->bytes.begin() + expected)) << entry.path;
      // The head was all this entry gives.
      EXPECT_EQ(reader.ReadData(kMaxArchiveEntrySize, &head), ArchiveStatus::kEnd);
    }
    EXPECT_EQ(seen, files.size());
    EXPECT_EQ(reader.message(), "");
  }
}

TEST(ArchiveReaderTest, ReadsAMultiVolumeSetInOrderAndFailsWithoutItsLastVolume) {
  const std::vector<FileSpec> files = ClientFiles();
  // A compressed tar too: libarchive's own handling of several inputs broke a decompression
  // filter whose stream ended before the last one.
  const std::vector<std::vector<std::string>> formats = {
      {"--format", "7zip"}, {"--format", "zip"}, {"--format", "ustar", "-J"}};
  for (const std::vector<std::string>& options : formats) {
    SCOPED_TRACE(options.back());
    const Bytes whole = MakeArchive(files, options);
    // As `split -b 100000 -d -a 3 --numeric-suffixes=1` cuts it: x.7z.001, x.7z.002, …
    std::vector<Bytes> volumes;
    for (std::size_t at = 0; at < whole.size(); at += 100000) {
      volumes.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(at),
                           whole.begin() + static_cast<std::ptrdiff_t>(std::min(at + 100000, whole.size())));
    }
    ASSERT_GE(volumes.size(), 3u);
    ExpectClientFiles(ReadAll(volumes), files);

    volumes.pop_back();
    const ReadResult missing = ReadAll(volumes);
    EXPECT_EQ(missing.last, ArchiveStatus::kDamaged)
        << StatusName(missing.last) << ": " << missing.message;
  }
}

TEST(ArchiveReaderTest, AFailedReadOfTheFileIsTheFilesFailure) {
  const Bytes archive = MakeArchive(ClientFiles(), {"--format", "7zip"});
  for (const std::uint64_t failFrom : {std::uint64_t{0}, std::uint64_t{100}, archive.size() / 2,
                                       archive.size() - 10}) {
    SCOPED_TRACE(failFrom);
    CountingSource source(archive);
    source.failFrom = failFrom;
    source.failureText = "cannot be read: Input/output error";
    ArchiveReader reader;
    ArchiveStatus status = reader.Open({&source});
    ArchiveEntry entry;
    Bytes data;
    while (status == ArchiveStatus::kOk) {
      status = reader.NextEntry(&entry);
      if (status == ArchiveStatus::kOk && entry.kind == ArchiveEntryKind::kFile) {
        status = reader.ReadData(kMaxArchiveEntrySize, &data);
      }
    }
    EXPECT_EQ(status, ArchiveStatus::kSourceFailed) << StatusName(status) << ": " << reader.message();
    EXPECT_EQ(reader.message(), "cannot be read: Input/output error");
  }
}

TEST(ArchiveReaderTest, NextEntryLeavesTheEntryUntouchedWhenThereIsNone) {
  const Bytes archive = MakeArchive({{"a", {'a'}}}, {"--format", "ustar"});
  BufferSource source(archive.data(), archive.size());
  ArchiveReader reader;
  ASSERT_EQ(reader.Open({&source}), ArchiveStatus::kOk);
  ArchiveEntry entry;
  ASSERT_EQ(reader.NextEntry(&entry), ArchiveStatus::kOk);
  entry.path = "sentinel";
  entry.kind = ArchiveEntryKind::kOther;
  EXPECT_EQ(reader.NextEntry(&entry), ArchiveStatus::kEnd);
  EXPECT_EQ(reader.NextEntry(&entry), ArchiveStatus::kEnd);
  EXPECT_EQ(entry.path, "sentinel");
  EXPECT_EQ(entry.kind, ArchiveEntryKind::kOther);
  // The format is still known after the end.
  EXPECT_NE(reader.formatName().find("ustar"), std::string::npos);
}

}  // namespace
}  // namespace l2bi
