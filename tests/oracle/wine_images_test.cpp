// Our PE reading against an independent oracle, over real images that no one here wrote:
// the i386 Windows libraries and programs of Debian's Wine packages, read by GNU objdump.
// Every image's link time stamp and every named export must come out as objdump prints
// them; their x86-64 siblings must be refused as 64-bit images. Skips where the packages
// or objdump are missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/export_lookup.h"
#include "image/image_file.h"
#include "platform/library_file.h"
#include "oracle/command_output.h"
#include "oracle/objdump_facts.h"

namespace l2bi {
namespace {

// A mismatching image reports this many exports at most, then only how many there were.
constexpr int kReportedPerImage = 5;

// The regular files that `package` installs in a folder named `folder`; none when the
// package is not installed or dpkg is missing.
std::optional<std::vector<std::string>> PackageImages(const std::string& package,
                                                      const std::string& folder) {
  const std::optional<std::string> listing = CommandOutput({"dpkg", "-L", package});
  if (!listing) return std::nullopt;
  std::vector<std::string> images;
  std::istringstream lines(*listing);
  const std::string marker = "/" + folder + "/";
  for (std::string path; std::getline(lines, path);) {
    struct stat info;
    if (path.find(marker) == std::string::npos) continue;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) images.push_back(path);
  }
  if (images.empty()) return std::nullopt;
  return images;
}

bool HaveObjdump() { return CommandOutput({"objdump", "--version"}).has_value(); }

// What FindExport must say for an export that objdump lists.
std::string Expected(const ObjdumpExport& entry, std::uint32_t imageBase) {
  std::ostringstream text;
  if (!entry.listed || entry.rva == 0) {
    text << "not found";  // no address: the loader finds nothing either
  } else if (!entry.forwarder.empty()) {
    text << "forwarded to " << entry.forwarder;
  } else {
    text << "found at 0x" << std::hex << imageBase + entry.rva;
  }
  return text.str();
}

std::string Described(const ExportLookup& lookup) {
  std::ostringstream text;
  switch (lookup.status) {
    case ExportStatus::kFound:
      text << "found at 0x" << std::hex << lookup.address;
      break;
    case ExportStatus::kForwarded:
      text << "forwarded to " << lookup.detail;
      break;
    case ExportStatus::kNotFound:
      text << "not found";
      break;
    case ExportStatus::kMalformed:
      text << "malformed: " << lookup.detail;
      break;
  }
  return text.str();
}

TEST(WineImagesOracleTest, TimeStampsAndNamedExportsMatchObjdump) {
  const auto images = PackageImages("libwine:i386", "i386-windows");
  if (!images) GTEST_SKIP() << "libwine:i386 (Debian's wine32) is not installed";
  if (!HaveObjdump()) GTEST_SKIP() << "objdump (binutils) is not installed";

  std::size_t exportsChecked = 0;
  for (const std::string& path : *images) {
    SCOPED_TRACE(path);
    const std::optional<std::string> text = CommandOutput({"objdump", "-p", path}, {"TZ=UTC"});
    ASSERT_TRUE(text.has_value()) << "objdump -p failed";
    const ObjdumpFacts facts = ParseObjdumpPrivateHeaders(*text);
    ASSERT_TRUE(facts.timestamp.has_value()) << "objdump printed no Time/Date";
    ASSERT_TRUE(facts.imageBase.has_value()) << "objdump printed no ImageBase";
    // A name objdump printed that we did not read back would go unchecked.
    ASSERT_EQ(facts.exports.size(), facts.declaredNames);

    // Read the way the scanner reads: a block at a time, as the lookups ask.
    LibraryFile file;
    std::string openError;
    ASSERT_TRUE(file.Open(path, &openError)) << openError;
    ImageFileError error{};
    const std::optional<ImageFileView> image = ImageFileView::Parse(file, &error);
    ASSERT_TRUE(image.has_value()) << error.message;
    const ImageFileView& view = *image;
    EXPECT_EQ(view.timestamp(), *facts.timestamp);
    EXPECT_EQ(view.imageBase(), *facts.imageBase);

    int mismatches = 0;
    for (const ObjdumpExport& entry : facts.exports) {
      const std::string want = Expected(entry, *facts.imageBase);
      const std::string got = Described(FindExport(view, view.imageBase(), entry.name));
      ++exportsChecked;
      if (got == want) continue;
      if (++mismatches <= kReportedPerImage) {
        ADD_FAILURE() << entry.name << ": objdump lists it as " << want << ", FindExport says "
                      << got;
      }
    }
    if (mismatches > kReportedPerImage) {
      ADD_FAILURE() << mismatches << " exports disagree in all";
    }
  }
  std::cout << images->size() << " images, " << exportsChecked << " named exports checked\n";
}

TEST(WineImagesOracleTest, SixtyFourBitSiblingsAreRefused) {
  const auto images = PackageImages("libwine:amd64", "x86_64-windows");
  if (!images) GTEST_SKIP() << "libwine:amd64 (Debian's wine64) is not installed";
  if (!HaveObjdump()) GTEST_SKIP() << "objdump (binutils) is not installed";

  for (const std::string& path : *images) {
    SCOPED_TRACE(path);
    const std::optional<std::string> header = CommandOutput({"objdump", "-f", path});
    ASSERT_TRUE(header.has_value()) << "objdump -f failed";
    EXPECT_NE(header->find("file format pei-x86-64"), std::string::npos) << *header;

    LibraryFile file;
    std::string openError;
    ASSERT_TRUE(file.Open(path, &openError)) << openError;
    ImageFileError error{};
    EXPECT_FALSE(ImageFileView::Parse(file, &error).has_value());
    EXPECT_EQ(error.kind, ImageFileErrorKind::k64BitImage);
    EXPECT_EQ(error.message, "64-bit image");
  }
}

}  // namespace
}  // namespace l2bi
