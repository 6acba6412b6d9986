// ReadFully over sources that hand out fewer bytes than asked, end early or fail part way.
#include "memory/byte_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/counting_source.h"

namespace l2bi {
namespace {

// Hands out at most `most` bytes a read, as a source reading block by block does at the end
// of each block.
class TrickleSource final : public ByteSource {
 public:
  TrickleSource(ByteSource& inner, std::uint32_t most) : inner_(inner), most_(most) {}
  std::uint64_t size() const override { return inner_.size(); }
  ByteSpan Read(std::uint64_t offset, std::uint32_t wanted) override {
    ++reads;
    return inner_.Read(offset, wanted < most_ ? wanted : most_);
  }
  std::string failure() override { return inner_.failure(); }
  int reads = 0;

 private:
  ByteSource& inner_;
  std::uint32_t most_;
};

TEST(ReadFullyTest, GathersARunFromShortReadsAndStopsAtTheEndOrAFailure) {
  const Bytes file = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00};
  const struct {
    const char* name;
    std::uint32_t most;     // bytes the source hands out a read
    std::uint64_t failFrom;  // reads from here on fail
    std::uint64_t offset;
    std::size_t count;
    std::size_t copied;
    bool failed;
  } cases[] = {
      {"one read holds it all", 64, UINT64_MAX, 0, 8, 8, false},
      {"a byte a read", 1, UINT64_MAX, 0, 8, 8, false},
      {"three bytes a read, from inside", 3, UINT64_MAX, 2, 7, 7, false},
      {"the file ends first", 3, UINT64_MAX, 6, 8, 4, false},
      {"at the end", 3, UINT64_MAX, 10, 2, 0, false},
      {"nothing asked", 3, UINT64_MAX, 0, 0, 0, false},
      {"a read fails part way", 2, 5, 0, 8, 5, true},
      {"the first read fails", 2, 0, 0, 8, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSource counting(file);
    counting.failFrom = c.failFrom;
    TrickleSource source(counting, c.most);
    std::vector<std::uint8_t> into(c.count + 4, 0xCC);
    EXPECT_EQ(ReadFully(source, c.offset, into.data(), c.count), c.copied);
    EXPECT_EQ(Bytes(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(c.copied)),
              Bytes(file.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    file.begin() + static_cast<std::ptrdiff_t>(c.offset + c.copied)));
    // Nothing is written past what was copied.
    for (std::size_t i = c.copied; i < into.size(); ++i) EXPECT_EQ(into[i], 0xCC) << i;
    EXPECT_EQ(!source.failure().empty(), c.failed);
  }
}

}  // namespace
}  // namespace l2bi
