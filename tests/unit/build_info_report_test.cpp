#include "report/build_info_report.h"

#include <gtest/gtest.h>

#include <string>

#include "client/info_txt.h"
#include "support/fake_platform.h"
#include "support/worked_example.h"

namespace l2bi {
namespace {

ClientFacts Facts(std::uint32_t version, std::uint32_t stamp) {
  ClientFacts facts;
  facts.engine.protocolText = std::to_string(version);
  if (version != 0) facts.engine.protocolVersion = version;
  facts.engine.buildTimestamp = stamp;
  return facts;
}

ClientFacts WithPath(ClientFacts facts, std::optional<std::string> path) {
  facts.core.emplace();
  facts.core->inspected = true;
  facts.core->buildPath = std::move(path);
  return facts;
}

TEST(InfoTxtTest, WritesTheLinesByteForByte) {
  const ClientFacts worked = Facts(152, 1400000000);
  EXPECT_EQ(InfoTxtBytes(WithPath(worked, kWorkedPath)), kWorkedInfoTxt);
  EXPECT_EQ(kWorkedInfoTxt.size(), 105u);
  // A core searched in vain has an empty STR_REF line; a core not inspected has none.
  EXPECT_EQ(InfoTxtBytes(WithPath(worked, std::nullopt)), kWorkedBuildLines + "STR_REF=\"\"\r\n");
  EXPECT_EQ(InfoTxtBytes(worked), kWorkedBuildLines);
  EXPECT_EQ(kWorkedBuildLines.size(), 65u);
}

TEST(InfoTxtTest, NoReportWhereTheExeWritesNoneOrItCannotBeKnown) {
  ClientFacts noText = Facts(152, 1400000000);
  noText.engine.protocolText.reset();
  ClientFacts noStamp = Facts(152, 1400000000);
  noStamp.engine.buildTimestamp.reset();
  const struct {
    const char* name;
    ClientFacts facts;
  } cases[] = {
      {"engine not read or no export", noText},
      {"engine's headers not read", noStamp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(InfoTxtBytes(c.facts));
  }
}

TEST(InfoTxtTest, WritesEveryNumberInPlainDecimal) {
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
    EXPECT_EQ(InfoTxtBytes(Facts(c.version, c.stamp)), c.expected);
  }
}

TEST(InfoTxtTest, WritesThePathUnescapedWithOnlyLineFeedsTranslated) {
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
    EXPECT_EQ(InfoTxtBytes(WithPath(Facts(152, 1400000000), c.path)), kWorkedBuildLines + c.line);
  }
}

TEST(BuildInfoReportTest, WritesTheBytesToInfoTxtAndClosesIt) {
  FakePlatform platform;
  BuildInfoReport report(platform);
  report.Open();
  report.Write(kWorkedInfoTxt);
  report.Close();
  EXPECT_EQ(platform.filesCreated, std::vector<std::wstring>{L"info.txt"});
  EXPECT_TRUE(platform.fileClosed);
  EXPECT_EQ(platform.fileBytes, kWorkedInfoTxt);
}

TEST(BuildInfoReportTest, AFailedOpenWritesNothing) {
  FakePlatform platform;
  platform.reportFileOpens = false;
  BuildInfoReport report(platform);
  report.Open();
  report.Write(kWorkedInfoTxt);
  report.Close();
  EXPECT_TRUE(platform.fileBytes.empty());
  EXPECT_FALSE(platform.fileClosed);
}

}  // namespace
}  // namespace l2bi
