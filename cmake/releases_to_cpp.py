#!/usr/bin/env python3
"""Transcribes the release catalogue (data/releases.toml) into a C++ source file that defines
l2bi::BuiltInReleases() and l2bi::BuiltInCatalogueDate(), so that programs carry the catalogue
without a TOML reader.

Usage: releases_to_cpp.py CATALOGUE.toml OUTPUT.cpp

It holds no rule of the catalogue: the C++ reader and CheckCatalogue do, and the tests hold
the transcription equal to what the reader makes of the file. The script writes the values as
they stand, dates as their text, and leaves the windows to ComputeReleaseWindows at start. It
stops only where it cannot write the data at all (a file that is not TOML, a table without a
key it transcribes, a value of a type C++ cannot hold there): one line "FILE: what" and exit
status 1, writing nothing.
"""

import datetime
import sys
import tomllib

CONFIDENCE = {"high": "Confidence::kHigh", "medium": "Confidence::kMedium", "low": "Confidence::kLow"}


class TranscriptionError(Exception):
    pass


def text(value, what):
    if not isinstance(value, str):
        raise TranscriptionError(f"{what} is not a string")
    return value


def texts(table, key, what):
    values = table.get(key, [])
    if not isinstance(values, list):
        raise TranscriptionError(f"{what}: {key} is not a list")
    return [text(v, f"{what}: {key}") for v in values]


def date_text(value, what):
    """A TOML date as the text "YYYY-MM-DD"; a string as it stands."""
    if type(value) is datetime.date:
        return value.isoformat()
    return text(value, what)


def required(table, key, what):
    if key not in table:
        raise TranscriptionError(f"{what} has no '{key}'")
    return table[key]


def transcribe_entry(table, number):
    what = f"release {number}"
    protocols = required(table, "protocols", what)
    if not isinstance(protocols, list) or not all(type(p) is int and 0 <= p < 2**32 for p in protocols):
        raise TranscriptionError(f"{what}: protocols are not unsigned 32-bit numbers")
    built = table.get("built")
    if built is not None and (not isinstance(built, list) or len(built) != 2):
        raise TranscriptionError(f"{what}: built is not two dates")
    confidence = required(table, "confidence", what)
    if confidence not in CONFIDENCE:
        raise TranscriptionError(f"{what}: confidence is not high, medium or low")
    return {
        "line": text(required(table, "line", what), f"{what}: line"),
        "name": text(required(table, "name", what), f"{what}: name"),
        "protocols": protocols,
        "regions": texts(table, "regions", what),
        "built": None if built is None else [date_text(d, f"{what}: built") for d in built],
        "sha256": texts(table, "sha256", what),
        "confidence": confidence,
        "sources": texts(table, "sources", what),
        "disputes": texts(table, "disputes", what),
    }


def transcribe_sign(table, number):
    what = f"sign {number}"
    uncertain = table.get("uncertain", False)
    if type(uncertain) is not bool:
        raise TranscriptionError(f"{what}: uncertain is not true or false")
    return {
        "line": text(required(table, "line", what), f"{what}: line"),
        "release": text(required(table, "release", what), f"{what}: release"),
        "region": text(table.get("region", ""), f"{what}: region"),
        "event": text(required(table, "event", what), f"{what}: event"),
        "date": date_text(required(table, "date", what), f"{what}: date"),
        "uncertain": uncertain,
        "source": text(required(table, "source", what), f"{what}: source"),
    }


def tables(document, key):
    values = document.get(key, [])
    if not isinstance(values, list) or not all(isinstance(t, dict) for t in values):
        raise TranscriptionError(f"{key} is not a list of tables")
    return values


def read_catalogue(path):
    with open(path, "rb") as file:
        try:
            document = tomllib.load(file)
        except tomllib.TOMLDecodeError as error:
            raise TranscriptionError(str(error)) from None
        except UnicodeDecodeError:
            raise TranscriptionError("not UTF-8 text") from None
        except RecursionError:
            raise TranscriptionError("values nested too deeply") from None
    entries = [transcribe_entry(t, n) for n, t in enumerate(tables(document, "release"), start=1)]
    signs = [transcribe_sign(t, n) for n, t in enumerate(tables(document, "sign"), start=1)]
    updated = date_text(document["updated"], "updated") if "updated" in document else ""
    return entries, signs, updated


def cpp_string(value):
    """A C++ string literal holding value's UTF-8 bytes; anything but printable ASCII as octal."""
    out = ['"']
    for byte in value.encode("utf-8"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append(f"\\{byte:03o}")
    out.append('"')
    return "".join(out)


def generate(entries, signs, updated, source_name):
    protocols_table, texts_table, rows = [], [], []
    for entry in entries:
        row = {"protocols": len(protocols_table)}
        protocols_table += entry["protocols"]
        for key in ("regions", "sha256", "sources", "disputes"):
            row[key] = len(texts_table)
            texts_table += entry[key]
        rows.append(row)
    if max(len(protocols_table), len(texts_table)) > 0xFFFF:
        raise TranscriptionError("too many entries for 16-bit indexes")

    lines = [
        f"// Generated by cmake/releases_to_cpp.py from {source_name}: edit that file, not this one.",
        '#include "catalogue/built_in_releases.h"',
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <iterator>",
        "",
        '#include "report/calendar.h"',
        '#include "catalogue/release_windows.h"',
        "",
        "namespace l2bi {",
        "namespace {",
        "",
        "struct Entry {",
        "  const char* line;",
        "  const char* name;",
        "  std::uint16_t protocols, protocolCount;",
        "  std::uint16_t regions, regionCount;",
        "  std::uint16_t sha256, sha256Count;",
        "  std::uint16_t sources, sourceCount;",
        "  std::uint16_t disputes, disputeCount;",
        "  const char* builtFrom;  // nullptr: no window written by hand",
        "  const char* builtTo;",
        "  Confidence confidence;",
        "};",
        "",
        "struct Sign {",
        "  const char* line;",
        "  const char* release;",
        "  const char* region;",
        "  const char* event;",
        "  const char* date;",
        "  bool uncertain;",
        "  const char* source;",
        "};",
        "",
        "constexpr std::uint32_t kProtocols[] = {",
        *(f"    {p}u," for p in protocols_table),
        "    0u,  // never read: keeps the table non-empty",
        "};",
        "",
        "// The regions, digests, sources and disputes of every entry, one entry after another.",
        "constexpr const char* kTexts[] = {",
        *(f"    {cpp_string(t)}," for t in texts_table),
        "    nullptr,  // never read: keeps the table non-empty",
        "};",
        "",
        "constexpr Entry kEntries[] = {",
    ]
    for entry, row in zip(entries, rows):
        built = entry["built"]
        built_fields = f"{cpp_string(built[0])}, {cpp_string(built[1])}" if built else "nullptr, nullptr"
        lines.append(
            f"    {{{cpp_string(entry['line'])}, {cpp_string(entry['name'])}, "
            f"{row['protocols']}, {len(entry['protocols'])}, "
            f"{row['regions']}, {len(entry['regions'])}, "
            f"{row['sha256']}, {len(entry['sha256'])}, "
            f"{row['sources']}, {len(entry['sources'])}, "
            f"{row['disputes']}, {len(entry['disputes'])}, "
            f"{built_fields}, {CONFIDENCE[entry['confidence']]}}},")
    lines += [
        "    {nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, Confidence::kLow},  // never read",
        "};",
        "",
        "constexpr Sign kSigns[] = {",
    ]
    for sign in signs:
        lines.append(
            f"    {{{cpp_string(sign['line'])}, {cpp_string(sign['release'])}, "
            f"{cpp_string(sign['region'])}, {cpp_string(sign['event'])}, "
            f"{cpp_string(sign['date'])}, {'true' if sign['uncertain'] else 'false'}, "
            f"{cpp_string(sign['source'])}}},")
    lines += [
        "    {nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr},  // never read",
        "};",
        "",
        "std::vector<std::string> Texts(std::uint16_t first, std::uint16_t count) {",
        "  return std::vector<std::string>(kTexts + first, kTexts + first + count);",
        "}",
        "",
        "}  // namespace",
        "",
        "std::vector<Release> BuiltInReleases() {",
        "  std::vector<Release> releases;",
        "  releases.reserve(std::size(kEntries) - 1);",
        "  for (std::size_t i = 0; i + 1 < std::size(kEntries); ++i) {",
        "    const Entry& entry = kEntries[i];",
        "    Release release;",
        "    release.line = entry.line;",
        "    release.name = entry.name;",
        "    release.protocols.assign(kProtocols + entry.protocols,",
        "                             kProtocols + entry.protocols + entry.protocolCount);",
        "    release.regions = Texts(entry.regions, entry.regionCount);",
        "    release.sha256 = Texts(entry.sha256, entry.sha256Count);",
        "    release.sources = Texts(entry.sources, entry.sourceCount);",
        "    release.disputes = Texts(entry.disputes, entry.disputeCount);",
        "    if (entry.builtFrom != nullptr) {",
        "      release.builtFrom = ParseIsoDay(entry.builtFrom);",
        "      release.builtTo = ParseIsoDay(entry.builtTo).value_or(0) + kLastSecondOfDay;",
        "    }",
        "    release.confidence = entry.confidence;",
        '    release.origin = "built-in";',
        "    releases.push_back(std::move(release));",
        "  }",
        "  std::vector<DatedSign> signs;",
        "  signs.reserve(std::size(kSigns) - 1);",
        "  for (std::size_t i = 0; i + 1 < std::size(kSigns); ++i) {",
        "    const Sign& written = kSigns[i];",
        "    DatedSign sign;",
        "    sign.line = written.line;",
        "    sign.release = written.release;",
        "    sign.region = written.region;",
        "    sign.event = written.event;",
        "    ParseSignDate(written.date, &sign);",
        "    sign.uncertain = written.uncertain;",
        "    sign.source = written.source;",
        "    signs.push_back(std::move(sign));",
        "  }",
        "  ComputeReleaseWindows(signs, &releases);",
        "  return releases;",
        "}",
        "",
        f"std::string BuiltInCatalogueDate() {{ return {cpp_string(updated)}; }}",
        "",
        "}  // namespace l2bi",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        print("usage: releases_to_cpp.py CATALOGUE.toml OUTPUT.cpp", file=sys.stderr)
        return 2
    source, output = argv[1], argv[2]
    try:
        code = generate(*read_catalogue(source), "data/releases.toml")
    except (TranscriptionError, OSError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="ascii", newline="\n") as file:
        file.write(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
