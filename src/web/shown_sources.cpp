#include "web/shown_sources.h"

#include "report/plain_text.h"
#include "catalogue/source_address.h"
#include "web/shown_client.h"

namespace l2bi {

nlohmann::ordered_json ShownSources(const Release& release) {
  nlohmann::ordered_json sources = nlohmann::ordered_json::array();
  for (const std::string& source : release.sources) {
    const std::string address = SourceAddress(source);
    nlohmann::ordered_json& shown = sources.emplace_back();
    shown["text"] = ShownText(source, TextSource::kSystem);
    shown["address"] = address.empty() ? nlohmann::ordered_json(nullptr)
                                       : nlohmann::ordered_json(address);
  }
  return sources;
}

}  // namespace l2bi
