// The names of a multi-volume archive's volumes, as the tools that write them name them:
// pure string logic, for a caller that then looks for the files.
//   x.7z.001, x.7z.002, …        a file cut into numbered pieces (7-Zip's, split's -d -a 3)
//   x.part1.rar, x.part2.rar, …  RAR 3 and later (part01, part001: the width is kept)
//   x.rar, x.r00, x.r01, …       older RAR: after x.r99 come x.s00 … x.z99
//   x.z01, x.z02, …, x.zip       a split zip (`zip -s`): the last part holds the directory
// Also the name an archive's file had before its archive's extensions were added.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace l2bi {

// Whether `name` (a file name or a path ending in one) is the first volume of a set by its
// form: "x.EXT.001", "x.part1.rar" (any width of leading zeros), or "x.rar" that is not
// "x.partN.rar" with N above 1. An "x.rar" may well be a whole archive: its set has further
// volumes only when x.r00 exists. Letters compare without case.
bool IsFirstVolumeName(std::string_view name);

// The name of the volume after `name` in its set, in the same case as `name`'s suffix:
// "x.7z.001" -> "x.7z.002", "x.part9.rar" -> "x.part10.rar", "x.rar" -> "x.r00",
// "x.r99" -> "x.s00". None when `name` has none of these forms or its set cannot go on
// ("x.z99", "x.999" -> "x.1000" aside: numbered pieces simply grow a digit).
std::optional<std::string> NextVolumeName(std::string_view name);

// Whether `name` is a later volume of a set whose first volume is another file, by its form
// alone: "x.7z.002" (three digits or more: "notes.2" is none), "x.r00" to "x.z99", or an
// "x.partN.rar" that is not the first. Letters compare without case.
bool IsLaterVolumeName(std::string_view name);

// For a split zip's last part "x.zip" (`path` may lead to it through folders), the name of
// its first part, "x.z01", with the z in the case of the zip suffix's: the caller asks whether
// it exists. None for any other name, and for a name that is all suffix (".zip").
std::optional<std::string> SplitZipFirstPart(std::string_view path);

// For a split zip's earlier part "x.z01", "x.z02", … (two digits or more), the names its last
// part may have, "x.zip" and "x.ZIP", for the caller to look for. Empty for any other name.
std::vector<std::string> SplitZipLastParts(std::string_view path);

// The name an archive's file had before its archive's extensions: "L2EU-P447-D20240327-x"
// for "L2EU-P447-D20240327-x.7z", ".tar.gz", ".part1.rar" or ".7z.001", so that the claim a
// downloaded archive's name makes is read as a folder's would be.
std::string ArchiveStem(const std::string& fileName);

}  // namespace l2bi
