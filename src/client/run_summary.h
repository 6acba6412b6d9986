// How a run over several clients went, in one sentence: what closes the scanner's run on a
// terminal and the page's list, counted and worded the same way for both.
#pragma once

#include <cstddef>
#include <string>

#include "client/client_answer.h"

namespace l2bi {

// The clients of a run so far, and the archives given whose own reading had problems (a
// damaged archive, one stopped before its end), whatever clients they held.
struct RunCount {
  std::size_t clients = 0;
  std::size_t withProblems = 0;
  std::size_t archivesWithProblems = 0;
};

// A client counts as one with problems when its answer is not complete: a problem, or no
// protocol version read (the scanner's exit code 1 for it).
bool HasProblems(const ClientAnswer& answer);

// Adds one client to `count`.
void CountClient(const ClientAnswer& answer, RunCount* count);

// "60 clients read; 3 of them have problems.", "2 clients read, none with problems.", "2
// clients read; all of them have problems.", then, when archives have problems of their own,
// "1 archive has problems of its own." ("No client read." when there is none.) Counts are
// grouped in threes ("1,200").
std::string RunSummary(const RunCount& count);

}  // namespace l2bi
