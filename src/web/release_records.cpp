#include "web/release_records.h"

#include <iterator>
#include <utility>

#include "web/record_bytes.h"

namespace l2bi {
namespace {

// The least a release takes: its texts' and lists' lengths, its four presence bytes and
// its confidence.
constexpr std::size_t kLeastRelease = 4 * 8 + 4 + 1;

// A release's fields in the order they go across, for writing (`Io` RecordWriter, a const
// Release) and for reading (RecordReader). Every member by name: a member added to Release
// stops this from compiling until it is listed here.
template <typename Io, typename SomeRelease>
bool ReleaseFields(Io& io, SomeRelease& release) {
  auto& [line, name, protocols, regions, builtFrom, builtTo, fromBasis, toBasis, sha256,
         confidence, sources, disputes, origin] = release;
  return io.Text(line) && io.Text(name) && io.Numbers(protocols) && io.Texts(regions) &&
         io.MaybeNumber(builtFrom) && io.MaybeNumber(builtTo) && io.MaybeText(fromBasis) &&
         io.MaybeText(toBasis) && io.Texts(sha256) && io.Choice(confidence, Confidence::kLow) &&
         io.Texts(sources) && io.Texts(disputes) && io.Text(origin);
}

template <typename Io, typename Releases>
bool ReleaseListFields(Io& io, Releases& releases) {
  return io.List(releases, kLeastRelease,
                 [&io](auto& release) { return ReleaseFields(io, release); });
}

}  // namespace

std::string ReleaseRecords(const std::vector<Release>& releases) {
  RecordWriter out;
  ReleaseListFields(out, releases);
  return std::move(out.bytes());
}

bool ReadReleaseRecords(const std::uint8_t* bytes, std::size_t size, std::vector<Release>* out) {
  RecordReader in(bytes, size);
  std::vector<Release> releases;
  if (!ReleaseListFields(in, releases) || !in.AtEnd()) return false;
  out->insert(out->end(), std::make_move_iterator(releases.begin()),
              std::make_move_iterator(releases.end()));
  return true;
}

}  // namespace l2bi
