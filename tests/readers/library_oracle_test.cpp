// The readers over real libraries, checked against independent oracles: GNU objdump for
// the debug directory and its CodeView record, windres's decompiled resources for the
// version strings. The libraries are samples built here with mingw-w64 (a CodeView record
// from ld --build-id, a version resource from windres) and the i386 Windows libraries of
// Debian's Wine packages. Skips where a library or a tool is missing.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_scan.h"
#include "image/debug_record.h"
#include "image/version_resource.h"
#include "oracle/command_output.h"
#include "platform/library_file.h"

namespace l2bi {
namespace {

// The oracles print dates and texts as a plain UTC, C-locale environment has them.
std::optional<std::string> RunCommand(const std::vector<std::string>& argv) {
  return CommandOutput(argv, {"TZ=UTC", "LC_ALL=C"});
}


// What objdump says of an image's debug directory.
struct ObjdumpDebug {
  bool hasCodeView = false;               // a "CodeView" row in the debug directory table
  std::optional<std::string> rsdsPath;    // the "pdb" of "(format RSDS signature … pdb …)"
  std::optional<std::uint32_t> codeViewStamp;  // the CodeView entry's TimeDateStamp, as dumped
};

// The bytes objdump -s dumps from `start` for `count` bytes of `file`, as they lie.
std::optional<std::vector<std::uint8_t>> DumpBytes(const std::string& file, std::uint32_t start,
                                                   std::uint32_t count) {
  std::ostringstream from, to;
  from << "--start-address=0x" << std::hex << start;
  to << "--stop-address=0x" << std::hex << start + count;
  const std::optional<std::string> text = RunCommand({"objdump", "-s", from.str(), to.str(), file});
  if (!text) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // " 64f43000 00000000 004e7253 00000000 02000000  ................"
    if (line.size() < 10 || line[0] != ' ' || !std::isxdigit(static_cast<unsigned char>(line[1]))) continue;
    std::istringstream words(line.substr(0, std::min<std::size_t>(line.size(), 1 + 8 + 4 * 9)));
    std::string address, word;
    words >> address;
    while (words >> word) {
      for (std::size_t i = 0; i + 1 < word.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16)));
      }
    }
  }
  if (bytes.size() < count) return std::nullopt;
  return bytes;
}

std::optional<ObjdumpDebug> ObjdumpDebugOf(const std::string& file) {
  const std::optional<std::string> text = RunCommand({"objdump", "-p", file});
  if (!text) return std::nullopt;
  // There is a debug directory in .buildid at 0x64f43000
  //
  // Type                Size     Rva      Offset
  //   2        CodeView 0000002c 0000301c 0000081c
  // (format RSDS signature 2476…5364 age 1 pdb D:\build\Sample.pdb)
  ObjdumpDebug facts;
  std::uint32_t directory = 0;
  bool inTable = false;
  std::uint32_t row = 0;
  std::optional<std::uint32_t> codeViewRow;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const std::string directoryMarker = "There is a debug directory in ";
    if (line.rfind(directoryMarker, 0) == 0) {
      const std::size_t at = line.rfind(" at ");
      if (at == std::string::npos) return std::nullopt;
      directory = static_cast<std::uint32_t>(std::stoul(line.substr(at + 4), nullptr, 16));
    } else if (line.rfind("Type ", 0) == 0 && line.find("Rva") != std::string::npos) {
      inTable = true;
    } else if (!inTable) {
      continue;
    } else if (line.empty()) {
      inTable = false;
    } else if (line.rfind("(format ", 0) == 0) {
      // The record of the row just read: the first CodeView row's is the one that counts.
      if (codeViewRow && *codeViewRow + 1 == row && line.rfind("(format RSDS ", 0) == 0) {
        const std::size_t pdb = line.find(" pdb ");
        if (pdb != std::string::npos && line.back() == ')') {
          facts.rsdsPath = line.substr(pdb + 5, line.size() - 1 - (pdb + 5));
          if (*facts.rsdsPath == "(none)") facts.rsdsPath = "";  // how objdump shows an empty path
        }
      }
    } else {
      if (line.find(" CodeView ") != std::string::npos && !codeViewRow) codeViewRow = row;
      ++row;
    }
  }
  if (codeViewRow) {
    facts.hasCodeView = true;
    const auto entry = DumpBytes(file, directory + 28 * *codeViewRow, 28);
    if (!entry) return std::nullopt;
    facts.codeViewStamp = (*entry)[4] | (*entry)[5] << 8 | (*entry)[6] << 16 |
                          static_cast<std::uint32_t>((*entry)[7]) << 24;
  }
  return facts;
}

// UTF-16 code units as UTF-8, by the C library's iconv; none when they are not valid UTF-16.
std::optional<std::string> Utf8(const std::vector<std::uint16_t>& units) {
  std::string in;
  for (const std::uint16_t unit : units) {
    in.push_back(static_cast<char>(unit & 0xFF));
    in.push_back(static_cast<char>(unit >> 8));
  }
  iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 2 + 4, '\0');
  char* inPtr = &in[0];
  char* outPtr = &out[0];
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(converter, in.empty() ? nullptr : &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// One quoted string of windres's rc output from `at`: "…" or L"…", with windres's escapes
// (\\, "" for a quote, \a \b \f \n \r \t \v, \ooo, \xhhhh), as UTF-16 code units.
std::optional<std::vector<std::uint16_t>> RcString(const std::string& line, std::size_t& at) {
  if (at < line.size() && line[at] == 'L') ++at;
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  ++at;
  std::vector<std::uint16_t> units;
  while (at < line.size()) {
    const char c = line[at++];
    if (c == '"') {
      if (at < line.size() && line[at] == '"') {
        units.push_back('"');
        ++at;
        continue;
      }
      return units;
    }
    if (c != '\\') {
      units.push_back(static_cast<unsigned char>(c));
      continue;
    }
    if (at >= line.size()) return std::nullopt;
    const char e = line[at++];
    const std::string simple = "abfnrtv";
    const std::uint16_t values[] = {7, 8, 12, 10, 13, 9, 11};
    if (e == '\\') {
      units.push_back('\\');
    } else if (simple.find(e) != std::string::npos) {
      units.push_back(values[simple.find(e)]);
    } else if (e == 'x') {
      std::size_t digits = 0;
      while (digits < 4 && at + digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[at + digits]))) ++digits;
      if (digits == 0) return std::nullopt;
      units.push_back(static_cast<std::uint16_t>(std::stoul(line.substr(at, digits), nullptr, 16)));
      at += digits;
    } else if (e >= '0' && e <= '7') {
      std::size_t digits = 1;
      while (digits < 3 && at - 1 + digits < line.size() && line[at - 1 + digits] >= '0' && line[at - 1 + digits] <= '7') ++digits;
      units.push_back(static_cast<std::uint16_t>(std::stoul(line.substr(at - 1, digits), nullptr, 8)));
      at += digits - 1;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

struct WindresStrings {
  bool hasVersion = false;
  std::optional<std::string> fileVersion, productVersion, productName;
};

// Whether objdump's data directory table gives the image a resource directory:
// "Entry 2 00000000 00000000 Resource Directory" when it has none.
std::optional<bool> HasResourceDirectory(const std::string& file) {
  const std::optional<std::string> text = RunCommand({"objdump", "-p", file});
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Entry 2 ", 0) == 0 && line.find("Resource Directory") != std::string::npos) {
      return line.compare(8, 8, "00000000") != 0;
    }
  }
  return std::nullopt;
}

// The strings of the first string table of the first VERSIONINFO that windres prints.
std::optional<WindresStrings> WindresStringsOf(const std::string& file) {
  WindresStrings strings;
  const std::optional<std::string> text = RunCommand({"i686-w64-mingw32-windres", "-i", file, "-O", "rc"});
  if (!text) {
    // windres fails on an image without resources: there is nothing to compare then.
    if (HasResourceDirectory(file) == false) return strings;
    return std::nullopt;
  }
  enum { kBefore, kInVersion, kInStringFileInfo, kInTable } state = kBefore;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    const std::string trimmed = first == std::string::npos ? "" : line.substr(first);
    if (trimmed.size() >= 11 && trimmed.compare(trimmed.size() - 11, 11, "VERSIONINFO") == 0) {
      if (state != kBefore) break;  // the second resource
      strings.hasVersion = true;
      state = kInVersion;
    } else if (state == kInVersion && trimmed == "BLOCK \"StringFileInfo\"") {
      state = kInStringFileInfo;
    } else if (state == kInStringFileInfo && trimmed.rfind("BLOCK \"", 0) == 0) {
      state = kInTable;
    } else if (state == kInTable && trimmed == "END") {
      break;
    } else if (state == kInTable && trimmed.rfind("VALUE ", 0) == 0) {
      std::size_t at = 6;
      const auto key = RcString(trimmed, at);
      if (!key || trimmed.compare(at, 2, ", ") != 0) return std::nullopt;
      at += 2;
      const auto value = RcString(trimmed, at);
      if (!value) return std::nullopt;
      const auto keyText = Utf8(*key);
      const auto valueText = Utf8(*value);
      if (!keyText || !valueText) return std::nullopt;
      if (*keyText == "FileVersion" && !strings.fileVersion) strings.fileVersion = valueText;
      if (*keyText == "ProductVersion" && !strings.productVersion) strings.productVersion = valueText;
      if (*keyText == "ProductName" && !strings.productName) strings.productName = valueText;
    }
  }
  return strings;
}

bool HaveTools() {
  return RunCommand({"objdump", "--version"}) && RunCommand({"i686-w64-mingw32-windres", "--version"});
}

struct ReadFacts {
  DebugRecord debug;
  VersionStrings version;
};

// Read the way the scanner reads a client's library: from disk a block at a time, laid out
// as the loader would, through the scan that fills a library's facts.
std::optional<ReadFacts> ReadFactsOf(const std::string& file) {
  LibraryFile bytes;
  std::string error;
  if (!bytes.Open(file, &error)) return std::nullopt;
  const ClientFacts facts = ScanClient(LibrarySource{"Engine.dll", &bytes, ""}, nullptr);
  if (!facts.engine.buildTimestamp) return std::nullopt;  // not laid out
  const LibraryFacts& library = facts.engine.library;
  return ReadFacts{DebugRecord{library.pdbPath, library.debugTimestamp},
                   VersionStrings{library.fileVersion, library.productVersion, library.productName}};
}

// Our readers and the oracles agree on `file`.
void ExpectOraclesAgree(const std::string& file) {
  SCOPED_TRACE(file);
  const std::optional<ReadFacts> read = ReadFactsOf(file);
  const std::optional<ObjdumpDebug> debug = ObjdumpDebugOf(file);
  const std::optional<WindresStrings> version = WindresStringsOf(file);
  ASSERT_TRUE(read);
  ASSERT_TRUE(debug);
  ASSERT_TRUE(version);

  if (debug->hasCodeView) {
    EXPECT_EQ(read->debug.pdbPath, debug->rsdsPath);
    ASSERT_TRUE(debug->codeViewStamp);
    EXPECT_EQ(read->debug.debugTimestamp,
              *debug->codeViewStamp == 0 ? std::nullopt : debug->codeViewStamp);
  } else {
    EXPECT_EQ(read->debug.pdbPath, std::nullopt);
    EXPECT_EQ(read->debug.debugTimestamp, std::nullopt);
  }
  EXPECT_EQ(read->version.fileVersion, version->fileVersion);
  EXPECT_EQ(read->version.productVersion, version->productVersion);
  EXPECT_EQ(read->version.productName, version->productName);
}

const std::string kSamples = L2BI_READER_SAMPLES;

TEST(ReaderSamplesTest, TheSampleEngineGivesItsRecordAndStringsAsTheOraclesDo) {
  if (kSamples.empty()) GTEST_SKIP() << "no mingw-w64 cross compiler: the sample libraries were not built";
  if (!HaveTools()) GTEST_SKIP() << "objdump or i686-w64-mingw32-windres is missing";
  const std::string engine = kSamples + "/sample_engine.dll";
  ExpectOraclesAgree(engine);

  // And what our sources put there, so that an oracle read wrong cannot agree by chance.
  const std::optional<ReadFacts> read = ReadFactsOf(engine);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->debug.pdbPath, L2BI_SAMPLE_ENGINE_PDB);
  EXPECT_EQ(read->debug.debugTimestamp, std::uint32_t{L2BI_SAMPLE_ENGINE_DEBUG_STAMP});
  EXPECT_EQ(read->version.fileVersion, "1, 0, 0, 152");
  EXPECT_EQ(read->version.productVersion, "2.5 \"Quoted\" \\ Build");
  EXPECT_EQ(read->version.productName, "Sample Линейка 天堂");
}

TEST(ReaderSamplesTest, TheSampleCoreHasAnEmptyPathNoDateAndNoStrings) {
  if (kSamples.empty()) GTEST_SKIP() << "no mingw-w64 cross compiler: the sample libraries were not built";
  if (!HaveTools()) GTEST_SKIP() << "objdump or i686-w64-mingw32-windres is missing";
  const std::string core = kSamples + "/sample_core.dll";
  ExpectOraclesAgree(core);

  // ld --build-id without --pdb writes a record with an empty path and a zero stamp.
  const std::optional<ReadFacts> read = ReadFactsOf(core);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->debug.pdbPath, "");
  EXPECT_EQ(read->debug.debugTimestamp, std::nullopt);
  EXPECT_EQ(read->version.fileVersion, std::nullopt);
  EXPECT_EQ(read->version.productVersion, std::nullopt);
  EXPECT_EQ(read->version.productName, std::nullopt);
}

// About 40 libraries spread over the alphabet (about half of them have version resources),
// and kernel32.dll, whose first language's
// product name is not in Latin letters.
std::vector<std::string> WineLibrarySample() {
  const std::optional<std::string> listing = RunCommand({"dpkg", "-L", "libwine:i386"});
  if (!listing) return {};
  std::vector<std::string> libraries;
  std::istringstream lines(*listing);
  for (std::string path; std::getline(lines, path);) {
    struct stat info;
    if (path.find("/i386-windows/") == std::string::npos) continue;
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".dll") != 0) continue;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) libraries.push_back(path);
  }
  std::sort(libraries.begin(), libraries.end());
  std::vector<std::string> sample;
  const std::size_t stride = libraries.size() / 40 + 1;
  for (std::size_t i = 0; i < libraries.size(); i += stride) sample.push_back(libraries[i]);
  for (const std::string& path : libraries) {
    if (path.size() >= 13 && path.compare(path.size() - 13, 13, "/kernel32.dll") == 0) sample.push_back(path);
  }
  return sample;
}

TEST(WineLibrariesReaderTest, VersionStringsAndDebugRecordsMatchTheOracles) {
  if (!HaveTools()) GTEST_SKIP() << "objdump or i686-w64-mingw32-windres is missing";
  const std::vector<std::string> sample = WineLibrarySample();
  if (sample.empty()) GTEST_SKIP() << "libwine:i386 is not installed";
  int withVersion = 0;
  for (const std::string& library : sample) {
    ExpectOraclesAgree(library);
    const std::optional<ReadFacts> read = ReadFactsOf(library);
    if (read && read->version.fileVersion) ++withVersion;
  }
  std::cout << "compared " << sample.size() << " Wine libraries, " << withVersion
            << " with version strings\n";
  // The comparison means something only if a good part of the sample has strings.
  EXPECT_GE(withVersion, 15);
}

}  // namespace
}  // namespace l2bi
