// A protocol number as a question, without any client: the releases of the catalogue that
// hold it ("What is protocol 273?", asked from a server's log), or what to do when none does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/release.h"
#include "client/client_answer.h"

namespace l2bi {

struct ProtocolQuery {
  std::uint32_t number = 0;
  std::vector<const Release*> releases;  // that hold the number, in catalogue order
  // "protocol 273: 2 releases", or "protocol 999 is not in the catalogue".
  std::string sentence;
  // What to do when no release holds it; none otherwise.
  std::vector<std::string> nextSteps;
};

// The releases of `number`; they point into `catalogue`, which must outlive the result.
// `setting` says which program asks (its front and its user's catalogue file).
ProtocolQuery QueryProtocol(std::uint32_t number, const std::vector<Release>& catalogue,
                            const AnswerSetting& setting);

// The numbers of `text`, as a person types them: decimal numbers separated by commas and
// blanks ("273", "152,273", "148, 152"), each once, in the order given. False when the text
// holds no number or anything else, or a number above 2147483647: `fault` then says which
// piece is wrong, and `numbers` is left untouched.
bool ReadProtocolNumbers(std::string_view text, std::vector<std::uint32_t>* numbers,
                         std::string* fault);

}  // namespace l2bi
