// What the web page says while it reads the files a person gave it (web_choice.h) and once it
// has: where it is, how far it has come, and what it copied. Entry points as web_page.h says.
#pragma once

#include <cstdint>

#include "web/web_choice.h"

extern "C" {

// What the page says while it reads item `item`: "Reading Engine.dll and Core.dll…", or
// "Reading client 3 of 60: …" when there are several clients and no archive, "Reading the
// archive clients.7z…" for an archive.
const char* l2bi_choice_reading(l2bi::WebChoice* choice, std::uint32_t item) noexcept;

// What the page's status line says now and then while it reads a list: `read` clients read
// so far (ReadCountSentence), of how many when no archive was given.
const char* l2bi_choice_read_count(l2bi::WebChoice* choice, std::uint32_t read) noexcept;

// While archive item `item` is read: "Reading the archive clients.7z: 1.2 GB of 3.0 GB…",
// `read` bytes reached of its `size`. "" for an item that is no archive.
const char* l2bi_choice_archive_progress(l2bi::WebChoice* choice, std::uint32_t item, double read,
                                         double size) noexcept;

// When a person stopped the reading of archive item `item`: its place, as the list shows an
// archive's (part 0), and its problem (part 1). "" for an item that is no archive.
const char* l2bi_choice_archive_stopped(l2bi::WebChoice* choice, std::uint32_t item,
                                        std::int32_t part) noexcept;

// Once every item is read, `clients` of them clients (those found inside archives too) and
// `archivesWithProblems` archives with problems of their own: "60 clients read; 3 of them
// have problems." (RunSummary, the scanner's closing line too).
const char* l2bi_choice_summary(l2bi::WebChoice* choice, std::uint32_t clients,
                                std::uint32_t withProblems,
                                std::uint32_t archivesWithProblems) noexcept;

// "60 JSON lines copied."
const char* l2bi_choice_lines_copied(l2bi::WebChoice* choice, std::uint32_t lines) noexcept;

// What the page says beside its buttons once it has copied the JSON line (`what` 0) or the
// catalogue entry (1), and when the browser would not let it copy (2).
const char* l2bi_copy_note(std::int32_t what) noexcept;

}  // extern "C"
