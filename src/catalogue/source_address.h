// Where a catalogue source points: read once, for the catalogue's check (which site a source
// names) and for the page (which sources are links).
#pragma once

#include <string>

namespace l2bi {

// The web address a catalogue source begins with ("https://host/path: what it says"), or ""
// when it does not begin with one: only http and https, and only characters an address may
// hold, so that the page can make it a link without any other check.
std::string SourceAddress(const std::string& source);

// The site a source that begins with an http or https address names, for telling sources
// from different sites apart: its host, in lower case and without a leading "www.", even where
// characters after it keep the page from making it a link ("https://www.Example.org/<a>" gives
// "example.org"). "" when the source begins with no such address.
std::string SourceHost(const std::string& source);

}  // namespace l2bi
