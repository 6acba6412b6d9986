// The bytes that carry records from one of the page's WebAssembly modules to another (a
// user's catalogue, a client found inside an archive): numbers, texts, lists and values that
// may be absent, written and read back by the same rules. All numbers are 32 bits,
// little-endian; a text is its length and its bytes; a list is its count and its items; a
// value that may be absent is one byte (0 absent, 1 present) and then the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace l2bi {

class RecordWriter {
 public:
  void Number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
  }
  void Byte(std::uint8_t value) { bytes_ += static_cast<char>(value); }
  void Text(const std::string& text) {
    Number(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
  }
  void Texts(const std::vector<std::string>& texts) {
    Number(static_cast<std::uint32_t>(texts.size()));
    for (const std::string& text : texts) Text(text);
  }
  void Numbers(const std::vector<std::uint32_t>& numbers) {
    Number(static_cast<std::uint32_t>(numbers.size()));
    for (const std::uint32_t number : numbers) Number(number);
  }
  void MaybeNumber(const std::optional<std::uint32_t>& value) {
    Byte(value ? 1 : 0);
    if (value) Number(*value);
  }
  void MaybeText(const std::optional<std::string>& value) {
    Byte(value ? 1 : 0);
    if (value) Text(*value);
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

  bool Number(std::uint32_t* value) {
    if (left_ < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= std::uint32_t{bytes_[i]} << (8 * i);
    Skip(4);
    return true;
  }
  bool Byte(std::uint8_t* value) {
    if (left_ < 1) return false;
    *value = bytes_[0];
    Skip(1);
    return true;
  }
  bool Text(std::string* text) {
    std::uint32_t length = 0;
    if (!Number(&length) || length > left_) return false;
    text->assign(reinterpret_cast<const char*>(bytes_), length);
    Skip(length);
    return true;
  }
  bool Texts(std::vector<std::string>* texts) {
    std::uint32_t count = 0;
    if (!Count(4, &count)) return false;
    texts->resize(count);
    for (std::string& text : *texts) {
      if (!Text(&text)) return false;
    }
    return true;
  }
  bool Numbers(std::vector<std::uint32_t>* numbers) {
    std::uint32_t count = 0;
    if (!Count(4, &count)) return false;
    numbers->resize(count);
    for (std::uint32_t& number : *numbers) {
      if (!Number(&number)) return false;
    }
    return true;
  }
  bool MaybeNumber(std::optional<std::uint32_t>* value) {
    std::uint8_t present = 0;
    if (!Byte(&present) || present > 1) return false;
    if (present == 0) return true;
    std::uint32_t number = 0;
    if (!Number(&number)) return false;
    *value = number;
    return true;
  }
  bool MaybeText(std::optional<std::string>* value) {
    std::uint8_t present = 0;
    if (!Byte(&present) || present > 1) return false;
    if (present == 0) return true;
    std::string text;
    if (!Text(&text)) return false;
    *value = std::move(text);
    return true;
  }
  // A count of items that take at least `itemSize` bytes each.
  bool Count(std::size_t itemSize, std::uint32_t* count) {
    return Number(count) && *count <= left_ / itemSize;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  void Skip(std::size_t count) {
    bytes_ += count;
    left_ -= count;
  }

  const std::uint8_t* bytes_;
  std::size_t left_;
};

}  // namespace l2bi
