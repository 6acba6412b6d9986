#include "archive/archive_volumes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace l2bi {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (Lower(end[i]) != suffix[i]) return false;
  }
  return true;
}

// Where the run of digits that ends `text` begins (text.size() when there is none).
std::size_t DigitsStart(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && IsDigit(text[start - 1])) --start;
  return start;
}

// `digits` plus one, as decimal text at least as wide as `digits` ("009" -> "010",
// "99" -> "100").
std::string Increment(std::string_view digits) {
  std::string next(digits);
  for (std::size_t i = next.size(); i-- > 0;) {
    if (next[i] != '9') {
      ++next[i];
      return next;
    }
    next[i] = '0';
  }
  return "1" + next;
}

bool AllZerosThenOne(std::string_view digits) {
  return !digits.empty() && digits.back() == '1' &&
         digits.substr(0, digits.size() - 1).find_first_not_of('0') == std::string_view::npos;
}

// The numbered piece's digits ("001" of "x.7z.001"): three or more after the last dot, with
// a name before the dot. Empty when `name` is no numbered piece.
std::string_view PieceNumber(std::string_view name) {
  const std::size_t start = DigitsStart(name);
  if (name.size() - start < 3 || start < 2 || name[start - 1] != '.') return {};
  const char before = name[start - 2];
  if (before == '/' || before == '\\') return {};
  return name.substr(start);
}

// The N of "x.partN.rar", or empty.
std::string_view PartNumber(std::string_view name) {
  if (!EndsWithNoCase(name, ".rar")) return {};
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::size_t start = DigitsStart(stem);
  if (start == stem.size() || !EndsWithNoCase(stem.substr(0, start), ".part")) return {};
  return stem.substr(start);
}

// The last name of `path`: what follows its last '/' or '\\'.
std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the suffix of `path`'s last name begins (its last dot), or npos when the name has
// none or is all suffix (".zip").
std::size_t SuffixDot(std::string_view path) {
  const std::string_view name = NameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return path.size() - name.size() + dot;
}

}  // namespace

bool IsFirstVolumeName(std::string_view name) {
  const std::string_view piece = PieceNumber(name);
  if (!piece.empty()) return AllZerosThenOne(piece);
  const std::string_view part = PartNumber(name);
  if (!part.empty()) return AllZerosThenOne(part);
  return EndsWithNoCase(name, ".rar") && name.size() > 4;
}

std::optional<std::string> NextVolumeName(std::string_view name) {
  const std::string_view piece = PieceNumber(name);
  if (!piece.empty()) {
    return std::string(name.substr(0, name.size() - piece.size())) + Increment(piece);
  }
  const std::string_view part = PartNumber(name);
  if (!part.empty()) {
    const std::size_t start = name.size() - 4 - part.size();
    return std::string(name.substr(0, start)) + Increment(part) +
           std::string(name.substr(name.size() - 4));
  }
  if (name.size() <= 4) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::string_view suffix = name.substr(name.size() - 4);  // ".rar" or ".r00" and on
  const bool upper = suffix[1] >= 'A' && suffix[1] <= 'Z';
  if (EndsWithNoCase(name, ".rar")) return std::string(stem) + (upper ? ".R00" : ".r00");
  // ".r00" to ".z99": a letter from r to z, two digits.
  const char letter = Lower(suffix[1]);
  if (suffix[0] != '.' || letter < 'r' || letter > 'z' || !IsDigit(suffix[2]) ||
      !IsDigit(suffix[3])) {
    return std::nullopt;
  }
  std::string next(suffix);
  if (suffix[2] != '9' || suffix[3] != '9') {
    next.replace(2, 2, Increment(suffix.substr(2)));
  } else if (letter == 'z') {
    return std::nullopt;
  } else {
    next[1] = static_cast<char>(suffix[1] + 1);
    next.replace(2, 2, "00");
  }
  return std::string(stem) + next;
}

bool IsLaterVolumeName(std::string_view name) {
  if (IsFirstVolumeName(name)) return false;
  // A later volume is what a first one's names lead to; a name of that form alone is enough.
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = lower.substr(dot + 1);
  // Pieces are numbered with three digits or more ("x.7z.002"); "notes.2" is no volume.
  const bool numbered = ext.size() >= 3 && std::all_of(ext.begin(), ext.end(), IsDigit);
  const bool oldRar = ext.size() == 3 && ext[0] >= 'r' && ext[0] <= 'z' && IsDigit(ext[1]) &&
                      IsDigit(ext[2]);
  const bool part = ext == "rar" && lower.rfind(".part") != std::string::npos;
  return numbered || oldRar || part;
}

std::optional<std::string> SplitZipFirstPart(std::string_view path) {
  const std::size_t dot = SuffixDot(path);
  if (dot == std::string_view::npos || !EndsWithNoCase(path, ".zip") || path.size() - dot != 4) {
    return std::nullopt;
  }
  return std::string(path.substr(0, dot)) + (path[dot + 1] == 'Z' ? ".Z01" : ".z01");
}

std::vector<std::string> SplitZipLastParts(std::string_view path) {
  const std::size_t dot = SuffixDot(path);
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = path.substr(dot + 1);
  const bool part = ext.size() >= 3 && Lower(ext[0]) == 'z' &&
                    std::all_of(ext.begin() + 1, ext.end(), IsDigit);
  if (!part) return {};
  const std::string stem(path.substr(0, dot));
  return {stem + ".zip", stem + ".ZIP"};
}

std::string ArchiveStem(const std::string& fileName) {
  std::string stem = fileName;
  // A suffix that leaves a name before it.
  const auto endsWith = [&stem](std::string_view suffix) {
    return stem.size() > suffix.size() && EndsWithNoCase(stem, suffix);
  };
  // A numbered volume first (".001", ".part1"), then the archive's and its filter's.
  const std::size_t digits = stem.size() - DigitsStart(stem);
  if (digits > 0 && digits < stem.size() && stem[stem.size() - 1 - digits] == '.') {
    stem.resize(stem.size() - 1 - digits);
  }
  for (const char* suffix : {".gz", ".bz2", ".xz", ".zst"}) {
    if (endsWith(suffix)) stem.resize(stem.size() - std::strlen(suffix));
  }
  for (const char* suffix : {".zip", ".7z", ".rar", ".tar", ".tgz", ".tbz2", ".txz", ".cab"}) {
    if (endsWith(suffix)) {
      stem.resize(stem.size() - std::strlen(suffix));
      break;
    }
  }
  // "x.part1" of "x.part1.rar".
  const std::size_t start = DigitsStart(stem);
  if (start < stem.size() && EndsWithNoCase(std::string_view(stem).substr(0, start), ".part")) {
    stem.resize(start - 5);
  }
  return stem;
}

}  // namespace l2bi
