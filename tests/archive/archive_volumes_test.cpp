// The names of a multi-volume set's volumes, as 7-Zip, split and RAR write them.
#include "archive/archive_volumes.h"

#include <gtest/gtest.h>

#include <string>

namespace l2bi {
namespace {

TEST(ArchiveVolumesTest, NamesTheVolumeAfterEachInEveryScheme) {
  struct Case {
    const char* name;
    std::optional<std::string> next;
  };
  const Case cases[] = {
      {"client.7z.001", "client.7z.002"},
      {"client.7z.009", "client.7z.010"},
      {"client.7z.099", "client.7z.100"},
      {"client.7z.999", "client.7z.1000"},
      {"client.zip.001", "client.zip.002"},
      {"/srv/c4/client.7z.041", "/srv/c4/client.7z.042"},
      {"client.part1.rar", "client.part2.rar"},
      {"client.part9.rar", "client.part10.rar"},
      {"client.part01.rar", "client.part02.rar"},
      {"client.part099.rar", "client.part100.rar"},
      {"CLIENT.PART1.RAR", "CLIENT.PART2.RAR"},
      {"client.rar", "client.r00"},
      {"CLIENT.RAR", "CLIENT.R00"},
      {"client.r00", "client.r01"},
      {"client.r09", "client.r10"},
      {"client.r99", "client.s00"},
      {"client.R99", "client.S00"},
      {"client.y99", "client.z00"},
      {"client.z99", std::nullopt},
      {"client.7z", std::nullopt},
      {"client.zip", std::nullopt},
      {"client.01", std::nullopt},       // two digits: not a numbered piece
      {".001", std::nullopt},            // no name before the number
      {"dir/.001", std::nullopt},
      {"client.part.rar", "client.part.r00"},  // no number: an old-style name
      {"client.rar.bak", std::nullopt},
      {".rar", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextVolumeName(c.name), c.next);
  }
}

TEST(ArchiveVolumesTest, TellsTheFirstVolumeOfASetByItsName) {
  struct Case {
    const char* name;
    bool first;
  };
  const Case cases[] = {
      {"client.7z.001", true},  {"client.7z.0001", true}, {"client.7z.002", false},
      {"client.7z.010", false}, {"client.7z.000", false}, {"client.part1.rar", true},
      {"client.part01.rar", true}, {"client.part001.rar", true}, {"client.part2.rar", false},
      {"client.part10.rar", false}, {"client.part11.rar", false}, {"client.rar", true},
      {"Client.Rar", true},     {"client.r00", false},    {"client.7z", false},
      {".rar", false},          {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFirstVolumeName(c.name), c.first);
  }
}

// Following NextVolumeName from a first volume names the volumes the tools write, in order.
TEST(ArchiveVolumesTest, FollowingTheNamesWalksASetInOrder) {
  std::string name = "client.part1.rar";
  for (int volume = 2; volume <= 12; ++volume) name = *NextVolumeName(name);
  EXPECT_EQ(name, "client.part12.rar");
  name = "client.rar";
  for (int volume = 1; volume <= 101; ++volume) name = *NextVolumeName(name);
  EXPECT_EQ(name, "client.s00");  // r00 … r99 are volumes 2 to 101
}

}  // namespace
}  // namespace l2bi
