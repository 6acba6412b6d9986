// The names of a multi-volume set's volumes, as 7-Zip, split and RAR write them.
#include "archive/archive_volumes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(ArchiveVolumesTest, TellsALaterVolumeByItsNameAlone) {
  const struct {
    const char* name;
    bool later;
  } cases[] = {
      {"client.7z.002", true},
      {"client.7z.001", false},  // the first
      {"client.001", false},
      {"client.7z.0002", true},
      {"notes.2", false},  // two digits or fewer are no piece
      {"notes.12", false},
      {"client.r00", true},
      {"client.R00", true},
      {"client.z99", true},
      {"client.q00", false},  // before the letters older RAR uses
      {"client.rar", false},
      {"client.part2.rar", true},
      {"client.PART02.RAR", true},
      {"client.part1.rar", false},
      {"client.part01.rar", false},
      {"client.zip", false},
      {"client", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsLaterVolumeName(c.name), c.later);
  }
}

TEST(ArchiveVolumesTest, NamesASplitZipsOtherPartsForTheCallerToLookFor) {
  const struct {
    const char* path;
    std::optional<std::string> first;  // for the last part
    std::vector<std::string> last;      // for an earlier part
  } cases[] = {
      {"dl/client.zip", "dl/client.z01", {}},
      {"dl/client.ZIP", "dl/client.Z01", {}},
      {"dl/client.Zip", "dl/client.Z01", {}},  // the case of the suffix's z
      {"dl/client.z01", std::nullopt, {"dl/client.zip", "dl/client.ZIP"}},
      {"dl/client.Z17", std::nullopt, {"dl/client.zip", "dl/client.ZIP"}},
      {"dl/client.z100", std::nullopt, {"dl/client.zip", "dl/client.ZIP"}},
      {"dl/client.z1", std::nullopt, {}},      // one digit: no part
      {"dl/client.zz1", std::nullopt, {}},
      {"dl/client.7z", std::nullopt, {}},
      {"dl/.zip", std::nullopt, {}},           // all suffix
      {"dl.z01/client", std::nullopt, {}},     // a folder's suffix is not the file's
      {"a\\b.zip", "a\\b.z01", {}},           // Windows writes either slash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SplitZipFirstPart(c.path), c.first);
    EXPECT_EQ(SplitZipLastParts(c.path), c.last);
  }
}

TEST(ArchiveVolumesTest, AnArchivesStemIsItsNameWithoutTheArchivesSuffixes) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"L2EU-P447-D20240327-x.7z", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.tar.gz", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.TAR.XZ", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.part1.rar", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.part001.RAR", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.7z.001", "L2EU-P447-D20240327-x"},
      {"L2EU-P447-D20240327-x.zip", "L2EU-P447-D20240327-x"},
      {"client.tgz", "client"},
      {"client", "client"},
      {"client.v2", "client.v2"},       // no archive's suffix
      {"client.zip.gz", "client"},      // the filter's, then the archive's
      {".zip", ".zip"},                 // all suffix: nothing is left to name it
      {"client.part", "client.part"},   // no number
      {"Interlude 1.0.zip", "Interlude 1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArchiveStem(c.name), c.stem);
  }
}

}  // namespace
}  // namespace l2bi
