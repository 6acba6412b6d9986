#include "web/release_records.h"

#include <iterator>
#include <utility>

#include "web/record_bytes.h"

namespace l2bi {
namespace {

// The least a release takes: its texts' and lists' lengths, its four presence bytes and
// its confidence.
constexpr std::size_t kLeastRelease = 4 * 8 + 4 + 1;

}  // namespace

std::string ReleaseRecords(const std::vector<Release>& releases) {
  RecordWriter out;
  out.Number(static_cast<std::uint32_t>(releases.size()));
  for (const Release& release : releases) {
    // Every member by name: a member added to Release stops this line from compiling until
    // it is written here and read below.
    const auto& [line, name, protocols, regions, builtFrom, builtTo, fromBasis, toBasis, sha256,
                 confidence, sources, disputes, origin] = release;
    out.Text(line);
    out.Text(name);
    out.Numbers(protocols);
    out.Texts(regions);
    out.MaybeNumber(builtFrom);
    out.MaybeNumber(builtTo);
    out.MaybeText(fromBasis);
    out.MaybeText(toBasis);
    out.Texts(sha256);
    out.Byte(static_cast<std::uint8_t>(confidence));
    out.Texts(sources);
    out.Texts(disputes);
    out.Text(origin);
  }
  return std::move(out.bytes());
}

bool ReadReleaseRecords(const std::uint8_t* bytes, std::size_t size, std::vector<Release>* out) {
  RecordReader in(bytes, size);
  std::uint32_t count = 0;
  if (!in.Count(kLeastRelease, &count)) return false;
  std::vector<Release> releases(count);
  for (Release& release : releases) {
    auto& [line, name, protocols, regions, builtFrom, builtTo, fromBasis, toBasis, sha256,
           confidence, sources, disputes, origin] = release;
    std::uint8_t confidenceByte = 0;
    if (!in.Text(&line) || !in.Text(&name) || !in.Numbers(&protocols) || !in.Texts(&regions) ||
        !in.MaybeNumber(&builtFrom) || !in.MaybeNumber(&builtTo) || !in.MaybeText(&fromBasis) ||
        !in.MaybeText(&toBasis) || !in.Texts(&sha256) || !in.Byte(&confidenceByte) ||
        confidenceByte > static_cast<std::uint8_t>(Confidence::kLow) || !in.Texts(&sources) ||
        !in.Texts(&disputes) || !in.Text(&origin)) {
      return false;
    }
    confidence = static_cast<Confidence>(confidenceByte);
  }
  if (!in.AtEnd()) return false;
  out->insert(out->end(), std::make_move_iterator(releases.begin()),
              std::make_move_iterator(releases.end()));
  return true;
}

}  // namespace l2bi
