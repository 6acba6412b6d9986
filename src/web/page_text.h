// The page's own sentences: what it says about the files a person gave it, about its own
// steps and about the catalogue in force in the tab. What it says about each client is the
// answer's (client/client_answer.h). All UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/grouped_number.h"

namespace l2bi {

// "No Engine.dll among the 3 files given: drop the client's Engine.dll and Core.dll, or its
// system folder."
std::string NoClientSentence(std::size_t files);

// What the page is reading: "Reading Engine.dll and Core.dll…" for the only client, and
// "Reading client 3 of 60: c3/system/Engine.dll…" for one of several. Paths as given.
std::string ReadingSentence(std::size_t client, std::size_t clients, const std::string& engine,
                            const std::optional<std::string>& core);

// "Reading the archive clients.7z…", the path as given.
std::string ArchiveReadingSentence(const std::string& archive);

// How far the page has come with a list, for its status line, which says it now and then as
// the clients are read: "37 of 100 clients read…"; "37 clients read…" while archives, whose
// clients are counted only as they are read, are among what was given.
std::string ReadCountSentence(std::size_t read, std::optional<std::size_t> clients);

// How far the page has read into an archive: "Reading the archive clients.7z: 1.2 GB of
// 3.0 GB…" (decimal units, as the browser's file size is shown elsewhere), the path as given.
std::string ArchiveProgressSentence(const std::string& archive, double read, double size);

// The problem of an archive whose reading a person stopped, after its path.
constexpr char kArchiveStopped[] = "its reading was stopped before the end: no client in it is listed";

// "60 JSON lines copied."
std::string LinesCopiedSentence(std::size_t lines);

// Why a library was not read, as the rest of a sentence that starts with its name: the file
// is larger than `limit` ("is 2,147,483,648 bytes, more than the 256 MiB any client library
// takes, so it was not read"), or the browser could not read it ("could not be read: " and
// the browser's own words).
std::string TooLargePhrase(double size, std::uint32_t limit);
std::string UnreadablePhrase(const std::string& browserReason);

// Why an archive was not read, after its path: it is larger than `limit`, the most the page
// reads of a file at once ("is 3,000,000,000 bytes, more than the 2,000 MiB this page reads of
// a file at once: l2buildinfo-scan reads it").
std::string ArchiveTooLargePhrase(double size, std::uint32_t limit);

// A catalogue file that was not read, worded as the scanner words it: "NAME: is larger
// than 16777216 bytes", "NAME: cannot be read: <the browser's words>".
std::string CatalogueTooLarge(const std::string& name, std::size_t limit);
std::string CatalogueUnreadable(const std::string& name, const std::string& browserReason);

// The catalogue now in force: "In force in this tab: the 42 built-in releases, then 3 from
// releases.toml." `files` names each user's file given and how many releases it holds.
std::string CatalogueInForce(std::size_t builtIn,
                             const std::vector<std::pair<std::string, std::size_t>>& files);

// "Something went wrong reading the files: <what the browser said>. …"
std::string PageFailure(const std::string& what);

}  // namespace l2bi
