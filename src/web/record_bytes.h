// The bytes that carry records from one of the page's WebAssembly modules to another (a
// user's catalogue, a client found inside an archive): numbers, texts, lists and values that
// may be absent. All numbers are 32 bits, little-endian; a text is its length and its bytes; a
// list is its count and its items; a value that may be absent is one byte (0 absent, 1
// present) and then the value; one of an enumeration's values is one byte.
//
// RecordWriter and RecordReader answer the same calls, the writer taking each value to write,
// the reader the place to fill. A record's fields are listed once, in a function template that
// takes either (ReleaseFields, ArchivedClientFields), so that what one module writes and what
// the other reads back cannot drift apart. Every call returns false when the bytes end early
// or are not what the call reads; the writer's never do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace l2bi {

class RecordWriter {
 public:
  bool Number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
    return true;
  }
  bool Byte(std::uint8_t value) {
    bytes_ += static_cast<char>(value);
    return true;
  }
  bool Text(const std::string& text) {
    Number(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
    return true;
  }
  bool Texts(const std::vector<std::string>& texts) {
    return List(texts, 4, [this](const std::string& text) { return Text(text); });
  }
  bool Numbers(const std::vector<std::uint32_t>& numbers) {
    return List(numbers, 4, [this](std::uint32_t number) { return Number(number); });
  }
  bool MaybeNumber(const std::optional<std::uint32_t>& value) {
    Byte(value ? 1 : 0);
    return !value || Number(*value);
  }
  bool MaybeText(const std::optional<std::string>& value) {
    Byte(value ? 1 : 0);
    return !value || Text(*value);
  }
  // A text that is always written, "" for none; read back, it is always there.
  bool TextAlwaysThere(const std::optional<std::string>& value) {
    return Text(value.value_or(std::string()));
  }
  // One of the values of an enumeration whose last is `last`.
  template <typename Enum>
  bool Choice(Enum value, Enum /*last*/) {
    return Byte(static_cast<std::uint8_t>(value));
  }
  // Counts by number, as a list of numbers: each number followed by its count, in ascending
  // order of number.
  bool Counts(const std::map<std::uint32_t, std::uint32_t>& counts) {
    Number(static_cast<std::uint32_t>(counts.size() * 2));
    for (const auto& [number, count] : counts) {
      Number(number);
      Number(count);
    }
    return true;
  }
  // A list of items that take at least `leastItemSize` bytes each, each written by `item`.
  template <typename Item, typename WriteItem>
  bool List(const std::vector<Item>& items, std::size_t /*leastItemSize*/, WriteItem&& item) {
    Number(static_cast<std::uint32_t>(items.size()));
    for (const Item& each : items) item(each);
    return true;
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Each read checks what is left before it takes anything, and a count is held against the
// bytes its items need at the least, so that no count the bytes give makes a loop longer, or
// an allocation more than a few times larger, than the bytes themselves.
class RecordReader {
 public:
  RecordReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), left_(size) {}

  bool Number(std::uint32_t& value) {
    if (left_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[i]} << (8 * i);
    Skip(4);
    return true;
  }
  bool Byte(std::uint8_t& value) {
    if (left_ < 1) return false;
    value = bytes_[0];
    Skip(1);
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t length = 0;
    if (!Number(length) || length > left_) return false;
    text.assign(reinterpret_cast<const char*>(bytes_), length);
    Skip(length);
    return true;
  }
  bool Texts(std::vector<std::string>& texts) {
    return List(texts, 4, [this](std::string& text) { return Text(text); });
  }
  bool Numbers(std::vector<std::uint32_t>& numbers) {
    return List(numbers, 4, [this](std::uint32_t& number) { return Number(number); });
  }
  bool MaybeNumber(std::optional<std::uint32_t>& value) {
    return Maybe(value, [this](std::uint32_t& number) { return Number(number); });
  }
  bool MaybeText(std::optional<std::string>& value) {
    return Maybe(value, [this](std::string& text) { return Text(text); });
  }
  bool TextAlwaysThere(std::optional<std::string>& value) {
    std::string text;
    if (!Text(text)) return false;
    value = std::move(text);
    return true;
  }
  template <typename Enum>
  bool Choice(Enum& value, Enum last) {
    std::uint8_t byte = 0;
    if (!Byte(byte) || byte > static_cast<std::uint8_t>(last)) return false;
    value = static_cast<Enum>(byte);
    return true;
  }
  // Each number once, as a map holds it: a list that repeats one, or ends on a number without
  // its count, is not one a writer wrote.
  bool Counts(std::map<std::uint32_t, std::uint32_t>& counts) {
    std::vector<std::uint32_t> numbers;
    if (!Numbers(numbers) || numbers.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
      if (!counts.emplace(numbers[i], numbers[i + 1]).second) return false;
    }
    return true;
  }
  template <typename Item, typename ReadItem>
  bool List(std::vector<Item>& items, std::size_t leastItemSize, ReadItem&& item) {
    std::uint32_t count = 0;
    if (!Number(count) || count > left_ / leastItemSize) return false;
    items.resize(count);
    for (Item& each : items) {
      if (!item(each)) return false;
    }
    return true;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  template <typename Value, typename ReadValue>
  bool Maybe(std::optional<Value>& value, ReadValue&& read) {
    std::uint8_t present = 0;
    if (!Byte(present) || present > 1) return false;
    if (present == 0) return true;
    Value readValue{};
    if (!read(readValue)) return false;
    value = std::move(readValue);
    return true;
  }
  void Skip(std::size_t count) {
    bytes_ += count;
    left_ -= count;
  }

  const std::uint8_t* bytes_;
  std::size_t left_;
};

}  // namespace l2bi
