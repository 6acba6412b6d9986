// A PE file laid out as the Windows loader would lay it out in memory, at its preferred
// ImageBase, without applying relocations and without copying: every span points into the
// caller's bytes (usually a file mapping) or into one shared block of zeros.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory/memory_view.h"
#include "offline/mapped_file.h"

namespace l2bi {

// Why a file is not a 32-bit x86 image that can be laid out.
enum class ImageFileErrorKind {
  kCannotRead,           // the file cannot be opened, mapped or read
  kTooShort,             // the file ends inside its headers
  kNoDosSignature,       // no "MZ"
  kLfanewOutsideFile,    // e_lfanew points past the end of the file
  kNoPeSignature,        // no "PE\0\0" where e_lfanew points
  kNotX86,               // Machine is not 0x14C (i386)
  k64BitImage,           // a PE32+ optional header or a 64-bit Machine
  kSectionTableOutside,  // the section table runs past the headers or the file
  kSectionOutsideFile,   // a section's raw bytes run past the end of the file
};

struct ImageFileError {
  ImageFileErrorKind kind;
  std::string message;  // plain words without the file's name: "64-bit image"
};

class ImageFileView final : public MemoryView {
 public:
  // Lays out the `size` bytes at `data`, which must stay valid and unchanged while the
  // view is used. None, with `error` set, when they are not a 32-bit x86 PE image.
  static std::optional<ImageFileView> Parse(const std::uint8_t* data, std::uint64_t size,
                                            ImageFileError* error);

  std::uint32_t imageBase() const { return imageBase_; }
  std::uint32_t sizeOfImage() const { return sizeOfImage_; }
  // IMAGE_FILE_HEADER.TimeDateStamp: the link time, which the loader copies into its entry.
  std::uint32_t timestamp() const { return timestamp_; }

  // Headers and sections as mapped; a section that grants none of read, write and
  // execute, the gaps between sections and everything outside the image are unreadable.
  ByteSpan Readable(std::uint32_t address) const override;

 private:
  // A run of readable addresses: file bytes, or zeros when `data` is null.
  struct Region {
    std::uint32_t start;
    std::uint32_t size;
    const std::uint8_t* data;
  };

  std::uint32_t imageBase_ = 0;
  std::uint32_t sizeOfImage_ = 0;
  std::uint32_t timestamp_ = 0;
  std::vector<Region> regions_;  // ascending and disjoint
};

// The image file at `path`, mapped read-only and laid out; it owns the mapping, which
// moves along with it.
class ImageFile {
 public:
  // None, with `error` set, when the file cannot be read or is not a valid image.
  static std::optional<ImageFile> Open(const std::string& path, ImageFileError* error);

  const ImageFileView& view() const { return view_; }

 private:
  ImageFile(MappedFile file, ImageFileView view);

  MappedFile file_;
  ImageFileView view_;
};

}  // namespace l2bi
