// The names of a multi-volume archive's volumes, as the tools that write them name them:
// pure string logic, for a caller that then looks for the files.
//   x.7z.001, x.7z.002, …        a file cut into numbered pieces (7-Zip's, split's -d -a 3)
//   x.part1.rar, x.part2.rar, …  RAR 3 and later (part01, part001: the width is kept)
//   x.rar, x.r00, x.r01, …       older RAR: after x.r99 come x.s00 … x.z99
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace l2bi
