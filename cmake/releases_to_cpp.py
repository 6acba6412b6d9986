#!/usr/bin/env python3
"""Turns the release catalogue (data/releases.toml) into a C++ source file that defines
l2bi::BuiltInReleases(), so that programs carry the catalogue without a TOML reader.

Usage: releases_to_cpp.py CATALOGUE.toml OUTPUT.cpp

It accepts exactly what the program's own catalogue reader accepts, and rejects more: two
entries with the same line, name, protocols and regions. On any error it prints one line
"FILE: entry N: what is wrong" and exits with status 1, writing nothing.
"""

import datetime
import re
import sys
import tomllib

MAX_PROTOCOL = 2147483647
# The last day whose every second fits in an unsigned 32-bit time stamp.
FIRST_DAY = datetime.date(1970, 1, 1)
LAST_DAY = datetime.date(2106, 2, 6)
KEYS = {"line", "name", "protocols", "regions", "built", "sha256", "confidence", "sources"}
CONFIDENCE = {"high": "Confidence::kHigh", "medium": "Confidence::kMedium", "low": "Confidence::kLow"}
ISO_DAY = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}")
HEX64 = re.compile(r"[0-9a-fA-F]{64}")


class CatalogueError(Exception):
    pass


def single_line_text(value):
    return isinstance(value, str) and value != "" and not any(
        ord(c) < 0x20 or ord(c) == 0x7F for c in value)


def text(entry, key):
    if key not in entry:
        raise CatalogueError(f"missing key '{key}'")
    if not single_line_text(entry[key]):
        raise CatalogueError(f"{key} must be a non-empty string without control characters")
    return entry[key]


def text_list(entry, key, required):
    if key not in entry:
        if required:
            raise CatalogueError(f"missing key '{key}'")
        return []
    values = entry[key]
    message = f"{key} must be a list of non-empty strings without control characters"
    if not isinstance(values, list):
        raise CatalogueError(message)
    if required and not values:
        raise CatalogueError(f"{key} must not be empty")
    if not all(single_line_text(v) for v in values):
        raise CatalogueError(message)
    return list(values)


def protocols(entry):
    if "protocols" not in entry:
        raise CatalogueError("missing key 'protocols'")
    values = entry["protocols"]
    message = "protocols must be a list of numbers from 0 to 2147483647"
    if not isinstance(values, list):
        raise CatalogueError(message)
    if not values:
        raise CatalogueError("protocols must not be empty")
    seen = []
    for value in values:
        # bool is an int in Python; TOML keeps them apart.
        if type(value) is not int or value < 0 or value > MAX_PROTOCOL:
            raise CatalogueError(message)
        if value in seen:
            raise CatalogueError(f"protocols lists {value} twice")
        seen.append(value)
    return seen


def day(value):
    """A day as "YYYY-MM-DD" or a TOML local date (not a date with a time); None otherwise."""
    if isinstance(value, str):
        if not ISO_DAY.fullmatch(value):
            return None
        try:
            value = datetime.date(int(value[0:4]), int(value[5:7]), int(value[8:10]))
        except ValueError:
            return None
    elif type(value) is not datetime.date:
        return None
    if value < FIRST_DAY or value > LAST_DAY:
        return None
    return value


def built(entry):
    if "built" not in entry:
        return None
    values = entry["built"]
    message = "built must be two dates YYYY-MM-DD, the first not after the second"
    if not isinstance(values, list) or len(values) != 2:
        raise CatalogueError(message)
    first, last = day(values[0]), day(values[1])
    if first is None or last is None or last < first:
        raise CatalogueError(message)
    seconds = lambda d: (d - FIRST_DAY).days * 86400
    return seconds(first), seconds(last) + 86399


def sha256(entry):
    if "sha256" not in entry:
        return []
    values = entry["sha256"]
    if not isinstance(values, list):
        raise CatalogueError("sha256 must be a list of strings of 64 hex digits")
    for value in values:
        if not isinstance(value, str) or not HEX64.fullmatch(value):
            raise CatalogueError("sha256 must be 64 hex digits")
    return [v.lower() for v in values]


def confidence(entry):
    if "confidence" not in entry:
        raise CatalogueError("missing key 'confidence'")
    value = entry["confidence"]
    if not isinstance(value, str) or value not in CONFIDENCE:
        raise CatalogueError("confidence must be high, medium or low")
    return value


def read_entry(entry):
    unknown = sorted(set(entry) - KEYS)
    if unknown:
        raise CatalogueError(f"unknown key '{unknown[0]}'")
    return {
        "line": text(entry, "line"),
        "name": text(entry, "name"),
        "protocols": protocols(entry),
        "regions": text_list(entry, "regions", False),
        "built": built(entry),
        "sha256": sha256(entry),
        "confidence": confidence(entry),
        "sources": text_list(entry, "sources", True),
    }


def read_catalogue(path):
    with open(path, "rb") as file:
        try:
            document = tomllib.load(file)
        except tomllib.TOMLDecodeError as error:
            raise CatalogueError(str(error)) from None
        except UnicodeDecodeError:
            raise CatalogueError("not UTF-8 text") from None
        except RecursionError:
            raise CatalogueError("values nested too deeply") from None
    unknown = sorted(set(document) - {"release"})
    if unknown:
        raise CatalogueError(f"unknown key '{unknown[0]}'")
    if "release" not in document:
        return []
    tables = document["release"]
    if not isinstance(tables, list) or not tables or not all(isinstance(t, dict) for t in tables):
        raise CatalogueError("release must be written as [[release]] tables")
    entries, seen = [], set()
    for number, table in enumerate(tables, start=1):
        try:
            entry = read_entry(table)
        except CatalogueError as error:
            raise CatalogueError(f"entry {number}: {error}") from None
        identity = (entry["line"], entry["name"], tuple(entry["protocols"]), tuple(entry["regions"]))
        if identity in seen:
            raise CatalogueError(f"entry {number}: the same line, name, protocols and regions as an earlier entry")
        seen.add(identity)
        entries.append(entry)
    return entries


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


def generate(entries, source_name):
    protocols_table, texts, rows = [], [], []
    for entry in entries:
        row = {"protocols": len(protocols_table)}
        protocols_table += entry["protocols"]
        for key in ("regions", "sha256", "sources"):
            row[key] = len(texts)
            texts += entry[key]
        rows.append(row)
    if max(len(protocols_table), len(texts)) > 0xFFFF:
        raise CatalogueError("too many entries for 16-bit indexes")

    lines = [
        f"// Generated by cmake/releases_to_cpp.py from {source_name}: edit that file, not this one.",
        '#include "catalogue/built_in_releases.h"',
        "",
        "#include <cstdint>",
        "#include <iterator>",
        "",
        "namespace l2bi {",
    ]
    if not entries:
        lines += ["", "std::vector<Release> BuiltInReleases() { return {}; }", "", "}  // namespace l2bi", ""]
        return "\n".join(lines)
    lines += [
        "",
        "namespace {",
        "",
        "constexpr std::uint32_t kProtocols[] = {",
        *(f"    {p}u," for p in protocols_table),
        "};",
        "",
        "// The regions, digests and sources of every entry, one entry after another.",
        "constexpr const char* kTexts[] = {",
        *(f"    {cpp_string(t)}," for t in texts),
        "};",
        "",
        "struct Entry {",
        "  const char* line;",
        "  const char* name;",
        "  std::uint16_t protocols, protocolCount;",
        "  std::uint16_t regions, regionCount;",
        "  std::uint16_t sha256, sha256Count;",
        "  std::uint16_t sources, sourceCount;",
        "  bool built;",
        "  std::uint32_t builtFrom, builtTo;",
        "  Confidence confidence;",
        "};",
        "",
        "constexpr Entry kEntries[] = {",
    ]
    for entry, row in zip(entries, rows):
        window = entry["built"]
        built_fields = f"true, {window[0]}u, {window[1]}u" if window else "false, 0u, 0u"
        lines.append(
            f"    {{{cpp_string(entry['line'])}, {cpp_string(entry['name'])}, "
            f"{row['protocols']}, {len(entry['protocols'])}, "
            f"{row['regions']}, {len(entry['regions'])}, "
            f"{row['sha256']}, {len(entry['sha256'])}, "
            f"{row['sources']}, {len(entry['sources'])}, "
            f"{built_fields}, {CONFIDENCE[entry['confidence']]}}},")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        'std::string BuiltInCatalogueDate() { return ""; }',
        "",
        "std::vector<Release> BuiltInReleases() {",
        "  std::vector<Release> releases;",
        "  releases.reserve(std::size(kEntries));",
        "  for (const Entry& entry : kEntries) {",
        "    Release release;",
        "    release.line = entry.line;",
        "    release.name = entry.name;",
        "    release.protocols.assign(kProtocols + entry.protocols,",
        "                             kProtocols + entry.protocols + entry.protocolCount);",
        "    release.regions.assign(kTexts + entry.regions, kTexts + entry.regions + entry.regionCount);",
        "    release.sha256.assign(kTexts + entry.sha256, kTexts + entry.sha256 + entry.sha256Count);",
        "    release.sources.assign(kTexts + entry.sources, kTexts + entry.sources + entry.sourceCount);",
        "    if (entry.built) {",
        "      release.builtFrom = entry.builtFrom;",
        "      release.builtTo = entry.builtTo;",
        "    }",
        "    release.confidence = entry.confidence;",
        '    release.origin = "built-in";',
        "    releases.push_back(std::move(release));",
        "  }",
        "  return releases;",
        "}",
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
        code = generate(read_catalogue(source), "data/releases.toml")
    except (CatalogueError, OSError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="ascii", newline="\n") as file:
        file.write(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
