#include "image/module_table.h"

namespace l2bi {
namespace {

constexpr std::uint32_t kTebPeb = 0x30;            // TEB.ProcessEnvironmentBlock
constexpr std::uint32_t kPebLdr = 0x0C;            // PEB.Ldr
constexpr std::uint32_t kLdrInitOrderHead = 0x1C;  // PEB_LDR_DATA.InInitializationOrderModuleList

// An entry is reached through its InInitializationOrderLinks node, 0x10 into
// LDR_DATA_TABLE_ENTRY; these offsets are from that node.
constexpr std::uint32_t kNodeFlink = 0x00;          // InInitializationOrderLinks.Flink
constexpr std::uint32_t kNodeDllBase = 0x08;        // DllBase
constexpr std::uint32_t kNodeTimeDateStamp = 0x34;  // TimeDateStamp, from the file header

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
  while (node && *node != 0 && *node != listHead && table.size() < kMaxModules) {
    const std::optional<std::uint32_t> base = ReadU32(memory, *node + kNodeDllBase);
    if (!base || *base == 0) break;
    const std::optional<std::uint32_t> timestamp = ReadU32(memory, *node + kNodeTimeDateStamp);
    if (!timestamp) break;
    table.push_back(ModuleRecord{*base, *timestamp});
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
