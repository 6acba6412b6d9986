#include "image/module_table.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kTebPeb = 0x30;            // TEB.ProcessEnvironmentBlock
constexpr std::uint32_t kPebLdr = 0x0C;            // PEB.Ldr
constexpr std::uint32_t kLdrInitOrderHead = 0x1C;  // PEB_LDR_DATA.InInitializationOrderModuleList

// An entry is reached through its InInitializationOrderLinks node, 0x10 into
// LDR_DATA_TABLE_ENTRY; these offsets are from that node.
constexpr std::uint32_t kNodeFlink = 0x00;        // InInitializationOrderLinks.Flink
constexpr std::uint32_t kNodeDllBase = 0x08;      // DllBase
constexpr std::uint32_t kNodeEntryPoint = 0x0C;   // EntryPoint
constexpr std::uint32_t kNodeSizeOfImage = 0x10;  // SizeOfImage
constexpr std::uint32_t kNodeFlags = 0x24;        // Flags
constexpr std::uint32_t kNodeLoadCount = 0x28;    // LoadCount
constexpr std::uint32_t kNodeTlsIndex = 0x2A;     // TlsIndex
constexpr std::uint32_t kNodeTimeDateStamp = 0x34;  // TimeDateStamp, from the file header

std::optional<ModuleRecord> ReadEntry(const MemoryView& memory, std::uint32_t node,
                                      std::uint32_t base) {
  const auto entryPoint = ReadU32(memory, node + kNodeEntryPoint);
  const auto imageSize = ReadU32(memory, node + kNodeSizeOfImage);
  const auto flags = ReadU32(memory, node + kNodeFlags);
  const auto loadCount = ReadU16(memory, node + kNodeLoadCount);
  const auto tlsIndex = ReadU16(memory, node + kNodeTlsIndex);
  const auto timestamp = ReadU32(memory, node + kNodeTimeDateStamp);
  if (!entryPoint || !imageSize || !flags || !loadCount || !tlsIndex || !timestamp) {
    return std::nullopt;
  }
  return ModuleRecord{base, *entryPoint, *imageSize, *flags, *loadCount, *tlsIndex, *timestamp};
}

}  // namespace

std::optional<std::uint32_t> FindModuleListHead(const MemoryView& memory, std::uint32_t teb) {
  const std::optional<std::uint32_t> peb = ReadU32(memory, teb + kTebPeb);
  if (!peb) return std::nullopt;
  const std::optional<std::uint32_t> ldr = ReadU32(memory, *peb + kPebLdr);
  if (!ldr) return std::nullopt;
  return *ldr + kLdrInitOrderHead;
}

ModuleTable SnapshotModules(const MemoryView& memory, std::uint32_t listHead) {
  ModuleTable table;
  std::optional<std::uint32_t> node = ReadU32(memory, listHead + kNodeFlink);
  // The head lives in the loader data, not in an entry: it is recognised by address alone.
  while (node && *node != 0 && *node != listHead) {
    const std::optional<std::uint32_t> base = ReadU32(memory, *node + kNodeDllBase);
    if (!base || *base == 0) break;
    const std::optional<ModuleRecord> record = ReadEntry(memory, *node, *base);
    if (!record) break;
    table.push_back(*record);
    node = ReadU32(memory, *node + kNodeFlink);
  }
  return table;
}

bool FindModuleRecord(const MemoryView& memory, std::uint32_t listHead, std::uint32_t base,
                      ModuleRecord& record) {
  for (const ModuleRecord& candidate : SnapshotModules(memory, listHead)) {
    if (candidate.base == base) {
      record = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace l2bi
