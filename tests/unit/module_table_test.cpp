#include "image/module_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/loader_list.h"

namespace l2bi {
namespace {

bool operator==(const ModuleRecord& a, const ModuleRecord& b) {
  return a.base == b.base && a.entryPoint == b.entryPoint && a.imageSize == b.imageSize &&
         a.flags == b.flags && a.loadCount == b.loadCount && a.tlsIndex == b.tlsIndex &&
         a.timestamp == b.timestamp;
}

const ModuleRecord kA{0x00400000, 0x00401234, 0x00020000, 0x00004004, 1, 0, 1400000000};
const ModuleRecord kB{0x10000000, 0x10001000, 0x00300000, 0x80084004, 0xFFFF, 0xFFFF, 0xFFFFFFFF};
const ModuleRecord kC{0x20000000, 0x20002000, 0x00100000, 0x00000000, 6, 3, 2147483648u};

ModuleTable Snapshot(const LoaderList& list) {
  BufferMemory memory;
  list.AddTo(memory);
  const std::optional<std::uint32_t> head = FindModuleListHead(memory, kTestTeb);
  EXPECT_EQ(head, kTestListHead);
  return SnapshotModules(memory, head.value_or(0));
}

TEST(SnapshotModulesTest, CopiesEveryEntryInListOrder) {
  const ModuleTable table = Snapshot(LoaderList({kA, kB, kC}));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_TRUE(table[0] == kA);
  EXPECT_TRUE(table[1] == kB);  // LoadCount 0xFFFF arrives as 65535, every bit unchanged
  EXPECT_TRUE(table[2] == kC);
}

TEST(SnapshotModulesTest, EndsAtAZeroBaseAZeroLinkOrAnEmptyHead) {
  {
    SCOPED_TRACE("B has DllBase 0: A alone, C never visited");
    LoaderList list({kA, kB, kC});
    list.SetDllBase(1, 0);
    const ModuleTable table = Snapshot(list);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_TRUE(table[0] == kA);
  }
  {
    SCOPED_TRACE("B's forward link is 0: A and B");
    LoaderList list({kA, kB, kC});
    list.SetForwardLink(1, 0);
    const ModuleTable table = Snapshot(list);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table[1] == kB);
  }
  {
    SCOPED_TRACE("B links into unreadable memory: A and B");
    LoaderList list({kA, kB, kC});
    list.SetForwardLink(1, 0x66600000);
    EXPECT_EQ(Snapshot(list).size(), 2u);
  }
  {
    SCOPED_TRACE("head's forward link is 0");
    LoaderList list({kA});
    list.SetForwardLink(-1, 0);
    EXPECT_TRUE(Snapshot(list).empty());
  }
  {
    SCOPED_TRACE("head links to itself");
    EXPECT_TRUE(Snapshot(LoaderList({})).empty());
  }
}

TEST(FindModuleRecordTest, CopiesTheFirstMatchingRecordWhole) {
  const ModuleRecord kSecondAtA{kA.base, 1, 2, 3, 4, 5, 6};
  BufferMemory memory;
  LoaderList({kB, kA, kSecondAtA}).AddTo(memory);
  ModuleRecord record;
  std::memset(&record, 0xCC, sizeof record);
  ASSERT_TRUE(FindModuleRecord(memory, kTestListHead, kA.base, record));
  EXPECT_TRUE(record == kA);
}

TEST(FindModuleRecordTest, LeavesTheRecordUntouchedWhenNothingMatches) {
  for (const LoaderList& list : {LoaderList({kA, kB}), LoaderList({})}) {
    BufferMemory memory;
    list.AddTo(memory);
    ModuleRecord record;
    std::memset(&record, 0xCC, sizeof record);
    ModuleRecord sentinel;
    std::memset(&sentinel, 0xCC, sizeof sentinel);
    EXPECT_FALSE(FindModuleRecord(memory, kTestListHead, kC.base, record));
    EXPECT_EQ(std::memcmp(&record, &sentinel, sizeof record), 0);
  }
}

TEST(FindModuleRecordTest, EachLookupWalksTheListAnew) {
  // Two memories stand for the process before and after C is linked in behind B.
  LoaderList before({kA, kB});
  LoaderList after({kA, kB, kC});
  BufferMemory first;
  before.AddTo(first);
  BufferMemory second;
  after.AddTo(second);
  ModuleRecord record{};
  EXPECT_FALSE(FindModuleRecord(first, kTestListHead, kC.base, record));
  EXPECT_TRUE(FindModuleRecord(second, kTestListHead, kC.base, record));
  EXPECT_TRUE(record == kC);
}

}  // namespace
}  // namespace l2bi
