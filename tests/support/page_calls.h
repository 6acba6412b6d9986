// Calls on the page's C entry points that its script never makes, for the tests of those
// entry points: the page keeps its tab for as long as it is open, and walks what it reads
// item by item rather than client by client.
#pragma once

#include <cstdint>

#include "web/web_choice.h"
#include "web/web_page.h"

extern "C" {

// Gives back a tab made by l2bi_open_page.
inline void l2bi_free_page(l2bi::WebPage* page) noexcept { delete page; }

// How many clients `choice` holds as files (l2bi_choice_engine, l2bi_choice_core); 0 when
// looking through the files failed.
inline std::uint32_t l2bi_choice_client_count(const l2bi::WebChoice* choice) noexcept {
  return choice->problem.empty() ? static_cast<std::uint32_t>(choice->clients.size()) : 0;
}

}  // extern "C"
