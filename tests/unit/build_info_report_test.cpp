#include "report/build_info_report.h"

#include <gtest/gtest.h>

#include <string>

#include "memory/buffer_memory.h"
#include "report/build_date.h"
#include "support/fake_platform.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kPath = 0x10004000;

const std::string kLine1 = "D2AZ=152\r\n";
const std::string kLine2 = "BUILD_TS=1400000000\r\n";
const std::string kLine3 = "BUILD_DATE=\"2014-05-13 04:53:20\"\r\n";
const std::string kLine4 = "STR_REF=\"D:\\work\\src\\Inc\\UnTemplate.h\"\r\n";

// The bytes of a report written with these values; no path line when `path` is null.
std::string Report(std::uint32_t version, std::uint32_t stamp, const std::string* path,
                   bool pathFound = true) {
  FakePlatform platform;
  BufferMemory memory;
  if (path) {
    std::vector<std::uint8_t> bytes(path->begin(), path->end());
    bytes.push_back(0);
    memory.Add(kPath, bytes);
  }
  BuildInfoReport report(platform);
  report.Open();
  report.WriteBuildLines(version, stamp, FormatBuildDate(stamp));
  if (path) report.WriteSourcePath(memory, pathFound ? std::optional<std::uint32_t>(kPath) : std::nullopt);
  report.Close();
  EXPECT_EQ(platform.filesCreated, std::vector<std::wstring>{L"info.txt"});
  EXPECT_TRUE(platform.fileClosed);
  return platform.fileBytes;
}

TEST(BuildInfoReportTest, WritesTheLinesByteForByte) {
  const std::string path = "D:\\work\\src\\Inc\\UnTemplate.h";
  const std::string withPath = Report(152, 1400000000, &path);
  EXPECT_EQ(withPath, kLine1 + kLine2 + kLine3 + kLine4);
  EXPECT_EQ(withPath.size(), 105u);
  const std::string noPath = Report(152, 1400000000, &path, false);
  EXPECT_EQ(noPath, kLine1 + kLine2 + kLine3 + "STR_REF=\"\"\r\n");
  EXPECT_EQ(noPath.size(), 77u);
  const std::string noImage = Report(152, 1400000000, nullptr);
  EXPECT_EQ(noImage, kLine1 + kLine2 + kLine3);
  EXPECT_EQ(noImage.size(), 65u);
}

TEST(BuildInfoReportTest, WritesEveryNumberInPlainDecimal) {
  const struct {
    std::uint32_t version;
    std::uint32_t stamp;
    const char* expected;
  } cases[] = {
      {0, 0, "D2AZ=0\r\nBUILD_TS=0\r\nBUILD_DATE=\"1970-01-01 12:00:00\"\r\n"},
      {2147483647, 43200, "D2AZ=2147483647\r\nBUILD_TS=43200\r\nBUILD_DATE=\"1970-01-01 12:00:00\"\r\n"},
      {7, 46800, "D2AZ=7\r\nBUILD_TS=46800\r\nBUILD_DATE=\"1970-01-01 01:00:00\"\r\n"},
      {1, 2147483648u, "D2AZ=1\r\nBUILD_TS=2147483648\r\nBUILD_DATE=\"2038-01-19 03:14:08\"\r\n"},
      {1, 4294967295u, "D2AZ=1\r\nBUILD_TS=4294967295\r\nBUILD_DATE=\"2106-02-07 06:28:15\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Report(c.version, c.stamp, nullptr), c.expected);
  }
}

TEST(BuildInfoReportTest, WritesThePathUnescapedWithOnlyLineFeedsTranslated) {
  const struct {
    const char* name;
    std::string path;
    std::string line;
  } cases[] = {
      {"a quote stays single", "C:\\\"q\\UnTemplate.h", "STR_REF=\"C:\\\"q\\UnTemplate.h\"\r\n"},
      {"a line feed becomes CR LF", "a\nb\\UnTemplate.h", "STR_REF=\"a\r\nb\\UnTemplate.h\"\r\n"},
      {"CR LF becomes CR CR LF", "a\r\nb\\UnTemplate.h", "STR_REF=\"a\r\r\nb\\UnTemplate.h\"\r\n"},
      {"high bytes pass", "\x80\xC3\xA9\xFF\\UnTemplate.h", "STR_REF=\"\x80\xC3\xA9\xFF\\UnTemplate.h\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Report(152, 1400000000, &c.path), kLine1 + kLine2 + kLine3 + c.line);
  }
}

TEST(BuildInfoReportTest, AFailedOpenWritesNothing) {
  FakePlatform platform;
  platform.reportFileOpens = false;
  BufferMemory memory;
  BuildInfoReport report(platform);
  report.Open();
  report.WriteBuildLines(152, 1400000000, FormatBuildDate(1400000000));
  report.WriteSourcePath(memory, std::nullopt);
  report.Close();
  EXPECT_TRUE(platform.fileBytes.empty());
  EXPECT_FALSE(platform.fileClosed);
}

}  // namespace
}  // namespace l2bi
