// What the page puts on screen for one client: its answer, laid out as JSON for the page's
// script, which only places each text where it belongs. A text read from a library can be as
// long as the file (a protocol text of 32 MiB is a valid client's, as far as the reading
// goes), and a tab that lays out such a text freezes or dies; so each long text is cut, with
// its full length, while "Download info.txt" and "Copy JSON" keep every byte.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "client/client_answer.h"
#include "client/client_facts.h"

namespace l2bi {

// How many characters of a text the page shows, and of the JSON line in its <details>.
constexpr std::size_t kShownCharacters = 300;
// A client's JSON line, with its releases' reasons and sources, runs to a few thousand
// characters: it is shown whole, and only a line swollen by a huge library text is cut.
constexpr std::size_t kShownJsonLineCharacters = 16000;

// The first characters of a text and how many it has in all.
struct CutText {
  std::string start;           // the whole text when it was not cut
  std::size_t characters = 0;  // in the whole text
  bool cut = false;
};

// `text` in UTF-8: its first `limit` characters, never part of one, and the count of its
// characters (each byte that does not continue a UTF-8 sequence starts one).
CutText CutUtf8(const std::string& text, std::size_t limit);

// A library text (a protocol text, a path, a version string) may be as long as its file;
// the answer written out whole holds it several times over (each control byte as four
// characters), which for hundreds of megabytes outgrows the tab. The page answers from
// `facts` with each library text longer than kLongTextBytes cut to its first kLongTextBytes
// bytes (at the start of a character), which leaves all it shows of such a text unchanged,
// and gives the length of the whole with it: `moreCharacters` says, for each fact line (by
// its key) whose text was cut, how many more characters the whole text shows as. Nothing is
// cut, and `moreCharacters` is empty, when no text is that long.
constexpr std::size_t kLongTextBytes = 2048;
struct ShownFacts {
  ClientFacts facts;
  std::map<std::string, std::size_t> moreCharacters;
};
ShownFacts CutLongTexts(const ClientFacts& facts);

// The client as the page shows it, as one JSON object. A "text" below is {"text": the first
// kShownCharacters characters, and only when the whole was cut, "characters": how many it has
// and "more": what the page writes after the cut, "… (33,554,432 characters in all)"}.
//   {"folder": text, "files": [text of the engine's path, of the core's path when there is one],
//    "row": its line in the list of several clients: {"place": text (the folder, or the
//           engine's path for loose files), "release": the release's title or the verdict's
//           heading, "protocol", "built": the engine's link day or why there is none,
//           "problems": "2 problems", or "" for none},
//    "release": {"settled": bool, "verdict": VerdictName, "heading", "sentence",
//                "candidates": [{"title", "reason", "sourcesTitle": "2 sources",
//                                "sources": [{"text", "address": an http(s) address the
//                                             source begins with, or null}]}],
//                "ruledOut": [{"name", "reason"}]},
//    "facts": [{"key", "label", "text": text, "state": "read", "missing" or "pending",
//               "cause": text of the problem that stopped a missing fact, or null}],
//    "problems": [text], "noProblems": a sentence when there are none, else "",
//    "nextSteps": [sentence],
//    "hints": [sentence]: what the link date fits when it fits none of its number's releases,
//    "servers": [{"text": the server's verdict, after "Your server", "accepts": bool, or
//                 null when the client gives no number}], one per server's configuration,
//    "announcement": one sentence for a screen reader: the release and the protocol,
//    "actionNote": a sentence beside the buttons, or "",
//    "jsonLine": `jsonLine` as a text cut to kShownJsonLineCharacters, or null when it is null}
// `infoTxtWritten` says whether l2buildinfo.exe would write an info.txt for this client;
// `moreCharacters` is CutLongTexts's for the facts `answer` was made from.
std::string ShownClientJson(const ClientFiles& files, const ClientFacts& facts,
                            const ClientAnswer& answer, bool infoTxtWritten,
                            const std::string* jsonLine,
                            const std::map<std::string, std::size_t>& moreCharacters);

}  // namespace l2bi
