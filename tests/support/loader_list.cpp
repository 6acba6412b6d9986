#include "support/loader_list.h"

#include "support/bytes.h"

namespace l2bi {

LoaderList::LoaderList(const std::vector<ModuleRecord>& records, std::uint32_t firstEntry)
    : firstEntry_(firstEntry), ldr_(0x30, 0) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ModuleRecord& r = records[i];
    // Names, other links and the fields the program does not use are never read.
    std::vector<std::uint8_t> entry(0x48, 0xEE);
    Put32(entry, 0x18, r.base);
    Put32(entry, 0x44, r.timestamp);
    entries_.push_back(entry);
  }
  SetForwardLink(-1, entries_.empty() ? kTestListHead : NodeOf(EntryAddress(0)));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const bool last = i + 1 == entries_.size();
    SetForwardLink(static_cast<int>(i), last ? kTestListHead : NodeOf(EntryAddress(i + 1)));
  }
}

void LoaderList::SetForwardLink(int index, std::uint32_t node) {
  if (index < 0) {
    Put32(ldr_, 0x1C, node);
  } else {
    Put32(entries_[static_cast<std::size_t>(index)], 0x10, node);
  }
}

void LoaderList::SetDllBase(std::size_t index, std::uint32_t base) {
  Put32(entries_[index], 0x18, base);
}

void LoaderList::AddTo(BufferMemory& memory, bool onlyWalkedFields) const {
  std::vector<std::uint8_t> teb(0x40, 0);
  Put32(teb, 0x18, kTestTeb);
  Put32(teb, 0x30, kTestPeb);
  std::vector<std::uint8_t> peb(0x20, 0);
  Put32(peb, 0x0C, kTestLdr);
  memory.Add(kTestTeb, teb);
  memory.Add(kTestPeb, peb);
  memory.Add(kTestLdr, ldr_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!onlyWalkedFields) {
      memory.Add(EntryAddress(i), entries_[i]);
      continue;
    }
    for (const std::uint32_t field : {0x10u, 0x18u, 0x44u}) {  // Flink, DllBase, TimeDateStamp
      memory.Add(EntryAddress(i) + field,
                 std::vector<std::uint8_t>(entries_[i].begin() + field, entries_[i].begin() + field + 4));
    }
  }
}

}  // namespace l2bi
