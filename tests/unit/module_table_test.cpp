/*
 * Tests the walk of a loader module list built by LoaderList in BufferMemory. FindModuleListHead
 * gets the list head from a test thread block. SnapshotModules copies each entry's base and
 * timestamp in link order, and FindModuleRecord returns the first entry whose base matches. The
 * walk stops at a zero base, a zero or unreadable link, or a return to the head, and a list that
 * cycles elsewhere ends at kMaxModules entries.
 */
#include "image/module_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/loader_list.h"

namespace l2bi {
namespace {

// Compares only the two fields the records here are built from.
bool operator==(const ModuleRecord& a, const ModuleRecord& b) {
  return a.base == b.base && a.timestamp == b.timestamp;
}

const ModuleRecord kA{0x00400000, 1400000000};
const ModuleRecord kB{0x10000000, 0xFFFFFFFF};
// This timestamp sits exactly at bit 31, so it must come through as an unsigned value to compare
// equal.
const ModuleRecord kC{0x20000000, 2147483648u};

// value_or(0) lets a failed head lookup still produce a table after the expectation has reported
// the failure.
ModuleTable Snapshot(const LoaderList& list, bool onlyWalkedFields = false) {
  BufferMemory memory;
  list.AddTo(memory, onlyWalkedFields);
  const std::optional<std::uint32_t> head = FindModuleListHead(memory, kTestTeb);
  EXPECT_EQ(head, kTestListHead);
  return SnapshotModules(memory, head.value_or(0));
}

TEST(SnapshotModulesTest, CopiesEveryEntryInListOrder) {
  const ModuleTable table = Snapshot(LoaderList({kA, kB, kC}));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_TRUE(table[0] == kA);
  EXPECT_TRUE(table[1] == kB);  // a TimeDateStamp of 0xFFFFFFFF arrives bit for bit
  EXPECT_TRUE(table[2] == kC);
}

TEST(SnapshotModulesTest, ReadsOfAnEntryOnlyItsLinkBaseAndStamp) {
  // Every other byte of each entry unreadable: the same table.
  const ModuleTable table = Snapshot(LoaderList({kA, kB, kC}), true);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_TRUE(table[0] == kA);
  EXPECT_TRUE(table[1] == kB);
  EXPECT_TRUE(table[2] == kC);
}

TEST(SnapshotModulesTest, EndsAtAZeroBaseAZeroLinkOrAnEmptyHead) {
  {
    SCOPED_TRACE("B has DllBase 0: A alone, C never visited");
    LoaderList list({kA, kB, kC});
    // B's zero base ends the walk before B is recorded, so C's entry is never read.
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
    // Index -1 addresses the list head itself.
    list.SetForwardLink(-1, 0);
    EXPECT_TRUE(Snapshot(list).empty());
  }
  {
    SCOPED_TRACE("head links to itself");
    // An empty list's head links to itself, so the walk returns to the head at once.
    EXPECT_TRUE(Snapshot(LoaderList({})).empty());
  }
}

TEST(SnapshotModulesTest, AListThatNeverReturnsToItsHeadEndsAfterTheCap) {
  // A longer list than a process of the game has is walked whole ...
  std::vector<ModuleRecord> many;
  // These are distinct bases stepping by 0x10000 from 0x01000000, with timestamps 0 to 999.
  for (std::uint32_t i = 0; i < 1000; ++i) many.push_back({0x01000000 + 0x10000 * i, i});
  EXPECT_EQ(Snapshot(LoaderList(many)).size(), 1000u);

  // ... and one whose last link goes back to its first entry, not to the head, ends.
  for (const std::uint32_t target : {0u, 1u}) {
    SCOPED_TRACE("C links back to entry " + std::to_string(target));
    LoaderList cycle({kA, kB, kC});
    // This makes C link forward to entry A or B rather than to the head. The walk then goes A, B,
    // C, target, and so on, so table[3] repeats the target.
    cycle.SetForwardLink(2, NodeOf(cycle.EntryAddress(target)));
    BufferMemory memory;
    cycle.AddTo(memory);
    const ModuleTable table = SnapshotModules(memory, kTestListHead);
    ASSERT_EQ(table.size(), kMaxModules);
    EXPECT_TRUE(table[3] == (target == 0 ? kA : kB));
    EXPECT_TRUE(table.back() == kA || table.back() == kB || table.back() == kC);
    ModuleRecord record{};
    // The lookup also ends on the cycle: C is found as the third entry, and an absent base returns
    // false.
    EXPECT_TRUE(FindModuleRecord(memory, kTestListHead, kC.base, record));
    EXPECT_TRUE(record == kC);
    EXPECT_FALSE(FindModuleRecord(memory, kTestListHead, 0x30000000, record));
  }
}

TEST(FindModuleRecordTest, CopiesTheFirstMatchingRecordWhole) {
  // Two entries share A's base. The 0xCC fill shows the record was written, and the equality check
  // shows it came from the first entry in link order.
  const ModuleRecord kSecondAtA{kA.base, 6};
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
    // memcmp checks every byte, padding included, so nothing was written at all.
    EXPECT_EQ(std::memcmp(&record, &sentinel, sizeof record), 0);
  }
}

// Nothing carries over between calls: each lookup reads only the memory it is given.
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
