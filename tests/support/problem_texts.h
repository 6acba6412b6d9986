// The sentences of an answer's problems, in order, for comparing with what a test expects.
#pragma once

#include <string>
#include <vector>

#include "client/client_answer.h"

namespace l2bi {

inline std::vector<std::string> ProblemTexts(const std::vector<Problem>& problems) {
  std::vector<std::string> texts;
  texts.reserve(problems.size());
  for (const Problem& problem : problems) texts.push_back(problem.text);
  return texts;
}

}  // namespace l2bi
