// Counts as a person reads them in the page's and the scanner's sentences.
#pragma once

#include <cstdint>
#include <string>

namespace l2bi {

// "1,234,567": a count with a comma between each group of three digits.
std::string GroupedNumber(std::uint64_t number);

}  // namespace l2bi
