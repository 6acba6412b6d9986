// The steps that read a client's build facts out of its libraries' bytes, the same whether the
// bytes are the loaded libraries (the exe) or their files laid out as the loader would (the
// scanner and the page): each caller brings its own memory and says what a failed step means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image_range.h"
#include "memory/memory_view.h"
#include "protocol/protocol_probe.h"

namespace l2bi {

// The protocol text that the engine's PrepareLoad code at `prepareLoad` pushes: its jump
// thunks followed, then the text found near the code's start. Empty when the code leads
// nowhere readable or holds no such text.
inline std::string ReadProtocolText(const MemoryView& engine, std::uint32_t prepareLoad) {
  const std::optional<std::uint32_t> code = ResolveJumpThunks(engine, prepareLoad);
  return code ? FindProtocolString(engine, *code) : std::string();
}

// The build path in the core image at `range`: `found` when the image holds the pattern, and
// `text` the path's bytes up to their zero, none when the image stops being readable first.
struct BuildPathSearch {
  bool found = false;
  std::optional<std::string> text;
};

inline BuildPathSearch FindBuildPath(const MemoryView& core, const ImageRange& range) {
  BuildPathSearch search;
  const std::optional<std::uint32_t> path = FindSourcePathReference(core, range);
  if (!path) return search;
  search.found = true;
  search.text = ReadCString(core, *path);
  return search;
}

}  // namespace l2bi
