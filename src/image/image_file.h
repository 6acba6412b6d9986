// A PE file laid out as the Windows loader would lay it out in memory, at its preferred
// ImageBase, without applying relocations and without copying the whole file: a read of the
// view asks the file's ByteSource for just the bytes it needs, and the zeros past a
// section's raw data come from one shared block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_extent.h"
#include "image/image_range.h"
#include "image/pe_headers.h"
#include "memory/byte_source.h"
#include "memory/memory_view.h"

namespace l2bi {

// Why a file is not a 32-bit x86 image that can be laid out.
enum class ImageFileErrorKind {
  kCannotRead,           // the file's bytes cannot be read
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
  // Reads the headers of the file in `source`, which must outlive the view, and lays it
  // out. None, with `error` set, when it is not a 32-bit x86 PE image or its headers cannot
  // be read.
  static std::optional<ImageFileView> Parse(ByteSource& source, ImageFileError* error);

  std::uint32_t imageBase() const { return imageBase_; }
  std::uint32_t sizeOfImage() const { return sizeOfImage_; }
  ImageExtent extent() const { return ImageExtent{imageBase_, sizeOfImage_}; }
  // IMAGE_FILE_HEADER.TimeDateStamp: the link time, which the loader copies into its entry.
  std::uint32_t timestamp() const { return timestamp_; }

  // The whole image as the exe searches the loaded library. None for an image based at 0:
  // the loader moves such an image elsewhere, so its addresses are not known until it is
  // loaded.
  std::optional<ImageRange> SearchRange() const;

  // The headers of the laid-out image, for the readers of its tables.
  PeHeaders headers() const { return PeHeaders(*this, imageBase_); }

  // Headers and sections as mapped; a section that grants none of read, write and
  // execute, the gaps between sections and everything outside the image are unreadable, and
  // so is a byte whose read from the file fails (the source then says why). The zeros past
  // the headers' and each section's bytes in the file are fill: the file does not hold them.
  ByteSpan Readable(std::uint32_t address) const override;

 private:
  // A run of readable addresses: file bytes from `fileOffset` on, or zeros when `zeros`.
  struct Region {
    std::uint32_t start;
    std::uint32_t size;
    std::uint64_t fileOffset;
    bool zeros;
  };

  ByteSource* source_ = nullptr;
  std::uint32_t imageBase_ = 0;
  std::uint32_t sizeOfImage_ = 0;
  std::uint32_t timestamp_ = 0;
  std::vector<Region> regions_;  // ascending and disjoint
};

}  // namespace l2bi
