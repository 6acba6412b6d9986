#include "web/choice_sentences.h"

#include <optional>
#include <string>

#include "client/run_summary.h"
#include "report/plain_text.h"
#include "web/page_text.h"
#include "web/script_strings.h"

const char* l2bi_choice_reading(l2bi::WebChoice* choice, std::uint32_t item) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(*choice, item);
  if (!found) return "";
  return l2bi::HeldSentence(choice->text, [&] {
    if (found->archive) return l2bi::ArchiveReadingSentence(choice->paths[found->index]);
    const std::size_t client = found->index;
    const l2bi::DroppedClient& dropped = choice->clients[client];
    const std::optional<std::string> core =
        dropped.core ? std::optional<std::string>(choice->paths[*dropped.core]) : std::nullopt;
    // How many clients the archives hold is known only once they are read: the clients are
    // then not counted.
    return l2bi::ReadingSentence(client, choice->archives.empty() ? choice->clients.size() : 1,
                                 choice->paths[dropped.engine], core);
  });
}

const char* l2bi_choice_read_count(l2bi::WebChoice* choice, std::uint32_t read) noexcept {
  return l2bi::HeldSentence(choice->text, [&] {
    return l2bi::ReadCountSentence(read, choice->archives.empty()
                                             ? std::optional<std::size_t>(choice->clients.size())
                                             : std::nullopt);
  });
}

const char* l2bi_choice_archive_progress(l2bi::WebChoice* choice, std::uint32_t item, double read,
                                         double size) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(*choice, item);
  if (!found || !found->archive) return "";
  return l2bi::HeldSentence(choice->text, [&] {
    return l2bi::ArchiveProgressSentence(choice->paths[found->index], read, size);
  });
}

const char* l2bi_choice_archive_stopped(l2bi::WebChoice* choice, std::uint32_t item,
                                        std::int32_t part) noexcept {
  const std::optional<l2bi::ChoiceItem> found = l2bi::ItemOf(*choice, item);
  if (!found || !found->archive) return "";
  if (part != 0) return l2bi::kArchiveStopped;
  return l2bi::HeldSentence(choice->text, [&] {
    return l2bi::ShownText(choice->paths[found->index], l2bi::TextSource::kSystem);
  });
}

const char* l2bi_choice_summary(l2bi::WebChoice* choice, std::uint32_t clients,
                                std::uint32_t withProblems,
                                std::uint32_t archivesWithProblems) noexcept {
  return l2bi::HeldSentence(choice->text, [&] {
    return l2bi::RunSummary({clients, withProblems, archivesWithProblems});
  });
}

const char* l2bi_choice_lines_copied(l2bi::WebChoice* choice, std::uint32_t lines) noexcept {
  return l2bi::HeldSentence(choice->text, [&] { return l2bi::LinesCopiedSentence(lines); });
}

const char* l2bi_copy_note(std::int32_t what) noexcept {
  switch (what) {
    case 0:
      return "JSON copied.";
    case 1:
      return "Catalogue entry copied.";
    default:
      return "This browser did not let the page copy to the clipboard.";
  }
}
