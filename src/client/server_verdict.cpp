#include "client/server_verdict.h"

#include <algorithm>

#include "client/client_answer.h"
#include "report/plain_text.h"

namespace l2bi {
namespace {

// Beyond this many, the releases a refusal names end in a count: a wide range would
// otherwise name half the catalogue on one line.
constexpr std::size_t kNamedReleases = 6;
// The same for the numbers of a list.
constexpr std::size_t kNamedNumbers = 12;

std::string Shown(const std::string& text) { return ShownText(text, TextSource::kSystem); }

bool Holds(const ServerProtocols& protocols, const Release& release) {
  return std::any_of(release.protocols.begin(), release.protocols.end(),
                     [&](std::uint32_t number) { return AcceptsProtocol(protocols, number); });
}

std::string AcceptedNumbers(const ServerProtocols& protocols) {
  if (protocols.from && protocols.to) {
    return *protocols.from == *protocols.to
               ? std::to_string(*protocols.from)
               : std::to_string(*protocols.from) + " to " + std::to_string(*protocols.to);
  }
  std::string text;
  const std::size_t named = std::min(protocols.listed.size(), kNamedNumbers);
  for (std::size_t i = 0; i < named; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(protocols.listed[i]);
  }
  if (named < protocols.listed.size()) {
    text += " and " + std::to_string(protocols.listed.size() - named) + " more";
  }
  return text;
}

// "the numbers of A, B and C", or what stands for them when the catalogue has none.
std::string AcceptedReleases(const std::vector<const Release*>& releases,
                             const ServerProtocols& protocols) {
  if (releases.empty()) return "numbers the catalogue holds for no release";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < releases.size() && i < kNamedReleases; ++i) {
    names.push_back(ReleaseWithProtocols(*releases[i], [&](std::uint32_t number) {
      return AcceptsProtocol(protocols, number);
    }));
  }
  if (releases.size() > kNamedReleases) {
    names.push_back(std::to_string(releases.size() - kNamedReleases) + " more releases");
  }
  std::string text = "the numbers of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

}  // namespace

ServerVerdict JudgeServer(const ServerConfiguration& server, std::optional<std::uint32_t> protocol,
                          const std::vector<Release>& catalogue) {
  const ServerProtocols& protocols = server.protocols;
  ServerVerdict verdict;
  verdict.file = server.file;
  verdict.line = protocols.line;
  verdict.listed = protocols.listed;
  verdict.from = protocols.from;
  verdict.to = protocols.to;
  for (const Release& release : catalogue) {
    if (Holds(protocols, release)) verdict.releases.push_back(&release);
  }
  const std::string place = Shown(server.file) + ":" + std::to_string(protocols.line);
  // A piece of the list that is only a control character is passed over, as the servers do,
  // and stays in the setting as the file wrote it.
  const std::string setting = Shown(protocols.setting);
  if (!protocol) {
    verdict.text = "cannot tell: the files give no protocol number (" + place + " " +
                   setting + ")";
    return verdict;
  }
  verdict.accepts = AcceptsProtocol(protocols, *protocol);
  const std::string number = "protocol " + std::to_string(*protocol);
  verdict.text = *verdict.accepts
                     ? "accepts " + number + " (" + place + " " + setting + ")"
                     : "refuses " + number + ": it accepts " + AcceptedNumbers(protocols) + ", " +
                           AcceptedReleases(verdict.releases, protocols) + " (" + place + ")";
  return verdict;
}

std::string ServerRefusalProblem(const ServerVerdict& verdict, std::uint32_t protocol) {
  return "the server's configuration " + verdict.file + " refuses protocol " +
         std::to_string(protocol);
}

}  // namespace l2bi
