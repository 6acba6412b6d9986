// A release's sources as the page shows them, for its answers and its number box alike.
#pragma once

#include <nlohmann/json.hpp>

#include "catalogue/release.h"

namespace l2bi {

// [{"text": the source, its controls shown escaped, "address": the web address it begins with
// (SourceAddress), or null}], one per source of `release`, in its order.
nlohmann::ordered_json ShownSources(const Release& release);

}  // namespace l2bi
