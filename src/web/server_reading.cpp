#include "web/server_reading.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/server_configuration.h"
#include "web/guarded_step.h"

namespace l2bi {

struct WebServerReading {
  std::string fault;
  std::vector<std::uint32_t> numbers;
  std::string setting;
  StepProblem problem;
};

}  // namespace l2bi

l2bi::WebServerReading* l2bi_read_server(const std::uint8_t* bytes, std::uint32_t size) noexcept {
  auto* reading = new (std::nothrow) l2bi::WebServerReading;
  if (reading == nullptr) return nullptr;
  l2bi::RunGuarded("reading the server's configuration", reading->problem, [&] {
    l2bi::ServerProtocols protocols;
    const std::string_view text(reinterpret_cast<const char*>(bytes), bytes == nullptr ? 0 : size);
    if (!l2bi::ReadServerProtocols(text, &protocols, &reading->fault)) {
      // A fault about the whole file follows "FILE:" after a space, as the scanner writes it.
      const char first = reading->fault.empty() ? ' ' : reading->fault.front();
      if (first < '0' || first > '9') reading->fault.insert(0, " ");
      return;
    }
    const bool range = protocols.from.has_value();
    reading->numbers = {protocols.line, range ? 1u : 0u, range ? *protocols.from : 0u,
                        range ? *protocols.to : 0u};
    reading->numbers.insert(reading->numbers.end(), protocols.listed.begin(), protocols.listed.end());
    reading->setting = protocols.setting;
  });
  return reading;
}

const char* l2bi_server_fault(const l2bi::WebServerReading* reading) noexcept {
  return reading->problem.empty() ? reading->fault.c_str() : "";
}

const char* l2bi_server_problem(const l2bi::WebServerReading* reading) noexcept {
  return reading->problem.text();
}

const std::uint32_t* l2bi_server_numbers(const l2bi::WebServerReading* reading) noexcept {
  return reading->numbers.empty() || !reading->problem.empty() ? nullptr : reading->numbers.data();
}

std::uint32_t l2bi_server_numbers_count(const l2bi::WebServerReading* reading) noexcept {
  return reading->problem.empty() ? static_cast<std::uint32_t>(reading->numbers.size()) : 0;
}

const char* l2bi_server_setting(const l2bi::WebServerReading* reading) noexcept {
  return reading->setting.c_str();
}

void l2bi_free_server_reading(l2bi::WebServerReading* reading) noexcept { delete reading; }
