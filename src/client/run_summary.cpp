#include "client/run_summary.h"

#include "report/grouped_number.h"

namespace l2bi {
namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool HasProblems(const ClientAnswer& answer) { return !answer.complete; }

void CountClient(const ClientAnswer& answer, RunCount* count) {
  ++count->clients;
  if (HasProblems(answer)) ++count->withProblems;
}

std::string RunSummary(const RunCount& count) {
  const std::size_t clients = count.clients;
  const std::size_t withProblems = count.withProblems;
  const std::string read = Counted(clients, "client", "clients") + " read";
  std::string summary;
  if (clients == 0) {
    summary = "No client read.";
  } else if (withProblems == 0) {
    summary = read + ", none with problems.";
  } else if (withProblems == clients) {
    summary = read + (clients == 1 ? "; it has problems." : "; all of them have problems.");
  } else {
    summary = read + "; " + GroupedNumber(withProblems) + " of them " +
              (withProblems == 1 ? "has problems." : "have problems.");
  }
  if (count.archivesWithProblems == 0) return summary;
  return summary + " " +
         Counted(count.archivesWithProblems, "archive has problems of its own.",
                 "archives have problems of their own.");
}

}  // namespace l2bi
