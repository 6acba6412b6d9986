#include "client/client_json.h"

#include <nlohmann/json.hpp>

#include "report/build_date.h"

namespace l2bi {
namespace {

using Json = nlohmann::ordered_json;

Json OptionalText(const std::optional<std::string>& bytes) {
  return bytes ? Json(Latin1ToUtf8(*bytes)) : Json(nullptr);
}

}  // namespace

std::string Latin1ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | byte >> 6));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts) {
  Json line;
  line["folder"] = files.folder;
  line["engine"] = files.engine;
  line["core"] = files.core ? Json(*files.core) : Json(nullptr);
  line["protocolText"] = OptionalText(facts.protocolText);
  line["protocolVersion"] = facts.protocolVersion ? Json(*facts.protocolVersion) : Json(nullptr);
  line["buildTimestamp"] = facts.buildTimestamp ? Json(*facts.buildTimestamp) : Json(nullptr);
  line["buildDate"] =
      facts.buildTimestamp ? Json(FormatIsoDate(*facts.buildTimestamp)) : Json(nullptr);
  line["buildPath"] = OptionalText(facts.buildPath);
  line["problems"] = Json::array();
  for (const std::string& problem : facts.problems) line["problems"].push_back(problem);
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace l2bi
