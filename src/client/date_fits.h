// A hint for a client whose link date fits none of its number's releases: the releases
// whose windows do hold that date. A protocol text edited to pass a server's check (an old
// engine that says a newer number) looks like this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/release.h"

namespace l2bi {

// The releases of `catalogue` that do not hold `protocol` and whose window, closed at both
// ends and not widened by any margin, holds `timestamp`, in catalogue order. They point into
// `catalogue`.
std::vector<const Release*> DateFits(const std::vector<Release>& catalogue, std::uint32_t protocol,
                                     std::uint32_t timestamp);

// "built 2008-03-10, inside the windows of Main · Hellbound (KR, protocol 851) and …: the
// protocol text may have been edited", naming the first six and counting the rest; `fits` is
// not empty.
std::string DateFitsHint(const std::vector<const Release*>& fits, std::uint32_t timestamp);

}  // namespace l2bi
