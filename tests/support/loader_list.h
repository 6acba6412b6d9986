// Builds a process loader's initialization-order list in byte buffers, laid out as a
// 32-bit Windows process has it: TEB -> PEB -> PEB_LDR_DATA -> LDR_DATA_TABLE_ENTRY nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "image/module_table.h"
#include "support/buffer_memory.h"

namespace l2bi {

constexpr std::uint32_t kTestTeb = 0x7FFDF000;
constexpr std::uint32_t kTestPeb = 0x7FFD0000;
constexpr std::uint32_t kTestLdr = 0x00250000;
constexpr std::uint32_t kTestListHead = kTestLdr + 0x1C;

// The address of the InInitializationOrderLinks node of the entry at `entry`.
constexpr std::uint32_t NodeOf(std::uint32_t entry) { return entry + 0x10; }

class LoaderList {
 public:
  // Links `records` in order, each in an entry at `firstEntry` + 0x100 * index, the last
  // one back to the head.
  explicit LoaderList(const std::vector<ModuleRecord>& records,
                      std::uint32_t firstEntry = 0x00260000);

  // Places TEB, PEB, loader data and entries into `memory`; with `onlyWalkedFields`, only the
  // forward link, DllBase and TimeDateStamp of each entry, every other byte unreadable.
  void AddTo(BufferMemory& memory, bool onlyWalkedFields = false) const;

  std::uint32_t EntryAddress(std::size_t index) const { return firstEntry_ + 0x100 * index; }
  // Sets the forward link of the head or of entry `index` (head when index is -1).
  void SetForwardLink(int index, std::uint32_t node);
  void SetDllBase(std::size_t index, std::uint32_t base);

 private:
  std::uint32_t firstEntry_;
  std::vector<std::uint8_t> ldr_;
  std::vector<std::vector<std::uint8_t>> entries_;
};

}  // namespace l2bi
