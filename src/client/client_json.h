// The machine output of the scanner and the page: one client as one line of JSON. The
// member names and types are a contract with scripts and do not change.
#pragma once

#include <optional>
#include <string>

#include "catalogue/release.h"
#include "client/client_answer.h"
#include "client/client_facts.h"
#include "client/protocol_query.h"

namespace l2bi {

// {"folder","engine","core","protocolText","protocolVersion","buildTimestamp","buildDate",
// "buildPath","problems"} in that order, with no line end; "problems" are the answer's, in its
// order. Texts read out of the game's libraries have no known code page: each byte becomes
// the character of the same number, so nothing is lost. Paths are taken as UTF-8; a byte
// sequence that is not is replaced by U+FFFD rather than stopping the output. After these nine
// members come "releases" (the candidates, best fit first, each with "line", "name",
// "regions", "protocols", "confidence", "sources", "match", "window" (["YYYY-MM-DD" or null,
// "YYYY-MM-DD" or null], or null for an entry without a window) and "reason"), "ruledOut"
// (the releases of the same number that were ruled out, each {"line","name","reason"}),
// "folderClaim" ({"region","protocol","date"} or null), "fileCiphers" (the number as a string
// to its count), "libraries" ({"engine","core"}, the core null when there is none, else
// "pdbPath", "debugTimestamp", "fileVersion", "productVersion", "productName" and, when
// `withHashes`, "sha256"), "verdict" (VerdictName) and "archive" (the path of the archive the
// client lies in, or null for one on disk; "folder", "engine" and "core" are then the
// archive's path and the path inside it, "c.7z: L2EU-x/system"). Then "dateFits" (the
// releases whose windows hold a link date that fits none of the number's own, each
// {"line","name","protocols"}; [] otherwise) and "server": null when no server's configuration was given, else
// one object per server's configuration, in the order given: {"file","line","at"
// ("FILE:LINE" of the key),"accepts" (true, false, or null when the client gives no number),
// "accepted" (the numbers of a list, or null for a range),"range" ([least, most] or null),
// "releases" (the catalogue's releases of the numbers it accepts, {"line","name","protocols"})}.
std::string ClientJsonLine(const ClientFiles& files, const ClientFacts& facts,
                           const ClientAnswer& answer, bool withHashes);

// A protocol number asked about, as a line of JSON: {"protocol","known","releases" (each as
// ReleaseJsonLine gives it),"sentence","next" (what to do when it is not known; [] else)}.
std::string ProtocolJsonLine(const ProtocolQuery& query);

// One catalogue entry as a line of JSON, for listing the catalogue in force: the members of
// a candidate without "match" and "reason", then "built" (["YYYY-MM-DD","YYYY-MM-DD"] for a
// window closed at both ends, else null), "window" (as for a candidate), "windowBasis"
// ({"from","to"}: the signs each computed end rests on, or null), "disputes", "sha256" and
// "origin" ("built-in" or the file it came from).
std::string ReleaseJsonLine(const Release& release);

}  // namespace l2bi
