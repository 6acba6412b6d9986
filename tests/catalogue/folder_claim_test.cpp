#include "catalogue/folder_claim.h"

#include <gtest/gtest.h>

#include "report/calendar.h"

namespace l2bi {
namespace {

TEST(ReadFolderClaimTest, ReadsTheNearestFolderNamedLikeAnArchive) {
  const struct {
    const char* path;
    const char* region;  // nullptr: no claim
    std::uint32_t protocol;
    const char* date;
  } cases[] = {
      {"/srv/L2EU-P447-D20240327-P-230809-240401-1", "L2EU", 447, "2024-03-27"},
      {"/srv/L2NA-P447-D20240320-G458-1", "L2NA", 447, "2024-03-20"},
      {"/srv/L2RU-P388-D20230101", "L2RU", 388, "2023-01-01"},       // the name ends there
      {"/srv/L2EU-P447-D20240327-P-230809-240401-1/system", "L2EU", 447, "2024-03-27"},  // parent
      {"/srv/L2EU-P447-D20240327/L2KR-P388-D20230101/", "L2KR", 388, "2023-01-01"},  // nearest
      {"D:\\Games\\L2EU-P447-D20240327-1\\system", "L2EU", 447, "2024-03-27"},  // Windows
      {"C:/mixed\\L2EU-P447-D20240327\\system", "L2EU", 447, "2024-03-27"},
      {"L2EU-P2147483647-D20240327", "L2EU", 2147483647, "2024-03-27"},
      {"/srv/bad-L2EU-P447-D20240327/L2NA-P12-D20091231", "L2NA", 12, "2009-12-31"},
      {"/srv/L2EU-P447-D20240230", nullptr, 0, nullptr},      // 30 February
      {"/srv/L2EU-P447-D2024032", nullptr, 0, nullptr},       // seven digits
      {"/srv/L2EU-P447-D202403270", nullptr, 0, nullptr},     // nine digits
      {"/srv/L2EU-P447-D20240327.zip", nullptr, 0, nullptr},  // not followed by end or '-'
      {"/srv/L2EU-447-D20240327", nullptr, 0, nullptr},       // no P
      {"/srv/L2EU-P-D20240327", nullptr, 0, nullptr},         // P without a number
      {"/srv/L2EU-P447-20240327", nullptr, 0, nullptr},       // no D
      {"/srv/-P447-D20240327", nullptr, 0, nullptr},          // no region
      {"/srv/L2_EU-P447-D20240327", nullptr, 0, nullptr},     // region not letters and digits
      {"/srv/l2eu-p447-d20240327", nullptr, 0, nullptr},      // P and D are capitals
      {"/srv/L2EU-P2147483648-D20240327", nullptr, 0, nullptr},   // above 2^31 - 1
      {"/srv/L2EU-P00000000447-D20240327", nullptr, 0, nullptr},  // eleven digits
      {"/srv/L2EU-P447-D19691231", nullptr, 0, nullptr},
      {"/srv/Lineage II/system", nullptr, 0, nullptr},
      {"", nullptr, 0, nullptr},
      {"///", nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<FolderClaim> claim = ReadFolderClaim(c.path);
    if (c.region == nullptr) {
      EXPECT_FALSE(claim);
      continue;
    }
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->region, c.region);
    EXPECT_EQ(claim->protocol, c.protocol);
    EXPECT_EQ(claim->date, c.date);
  }
}

std::uint32_t At(const char* day, std::uint32_t secondsIntoDay) {
  return *ParseIsoDay(day) + secondsIntoDay;
}

// The name a claim is written back as is the one it was read from, up to the first name
// part after the date, and reads back as the same claim.
TEST(FolderClaimNameTest, WritesTheClaimAsItsFolderNameReadsIt) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"clients/L2EU-P447-D20240327-P-230809-240401-1", "L2EU-P447-D20240327"},
      {"kr/K1-P2147483647-D21060206", "K1-P2147483647-D21060206"},
      {"x/a-P1-D19700101-", "a-P1-D19700101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::optional<FolderClaim> claim = ReadFolderClaim(c.folder);
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(FolderClaimName(*claim), c.name);
    const std::optional<FolderClaim> again = ReadFolderClaim(FolderClaimName(*claim));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->region, claim->region);
    EXPECT_EQ(again->protocol, claim->protocol);
    EXPECT_EQ(again->date, claim->date);
  }
}

TEST(CompareFolderClaimTest, ReportsOnlyClearDisagreements) {
  const FolderClaim claim = *ReadFolderClaim("/srv/L2EU-P447-D20240327-P-230809-240401-1");
  const std::uint32_t slackEnd = At("2024-03-27", kLastSecondOfDay) + kFolderDateSlackSeconds;
  const struct {
    const char* what;
    std::optional<std::uint32_t> protocol;
    std::optional<std::uint32_t> built;
    const char* problem;  // nullptr: none
  } cases[] = {
      {"a 388 client in a 447 folder", 388, At("2023-06-01", 0),
       "the folder name says protocol 447, the files say 388"},
      {"agreement", 447, At("2024-03-01", 0), nullptr},
      {"built years before the archive", 447, At("2019-01-01", 0), nullptr},
      {"built on the folder's day", 447, At("2024-03-27", kLastSecondOfDay), nullptr},
      {"built within the slack after it", 447, slackEnd, nullptr},
      {"built just past the slack", 447, slackEnd + 1,
       "the folder name says 2024-03-27, but the engine was linked 8 days later"},
      {"built weeks after the archive", 447, At("2024-05-07", 3600),
       "the folder name says 2024-03-27, but the engine was linked 41 days later"},
      {"both at once", 388, At("2024-05-07", 3600),
       "the folder name says protocol 447, the files say 388; the folder name says 2024-03-27, "
       "but the engine was linked 41 days later"},
      {"no facts from the files", std::nullopt, std::nullopt, nullptr},
      {"no version, a date that agrees", std::nullopt, At("2024-03-20", 0), nullptr},
      {"no date, a version that disagrees", 388, std::nullopt,
       "the folder name says protocol 447, the files say 388"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> problem = CompareFolderClaim(claim, c.protocol, c.built);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      EXPECT_EQ(problem.value_or("(none)"), c.problem);
    }
  }
}

}  // namespace
}  // namespace l2bi
