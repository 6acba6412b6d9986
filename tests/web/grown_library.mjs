// Sample libraries made larger than any the build writes: the last section grown in place,
// its headers adjusted to match, so that a test or a benchmark can hand the page a library
// of a realistic size, or one whose protocol text runs to many megabytes, without keeping a
// large file in the source tree.
import fs from 'node:fs';

const align = (value, to) => Math.ceil(value / to) * to;

// Where the PE headers of `image` keep what growing needs.
function headers(image) {
  const pe = image.readUInt32LE(0x3C);                       // e_lfanew
  const sections = image.readUInt16LE(pe + 6);                // NumberOfSections
  const optional = pe + 24;
  const table = optional + image.readUInt16LE(pe + 20);      // SizeOfOptionalHeader
  return {
    optional,
    table,
    sections,
    imageBase: image.readUInt32LE(optional + 28),             // ImageBase
    sectionAlign: image.readUInt32LE(optional + 32),          // SectionAlignment
    fileAlign: image.readUInt32LE(optional + 36),             // FileAlignment
    last: table + 40 * (sections - 1),
  };
}

// The bytes of `image` (a library file's bytes) with its last section grown by `extra`
// bytes of filler and then `tail`; SizeOfRawData, VirtualSize and SizeOfImage adjusted.
// Returns the grown bytes and the address at which `tail` is loaded.
export function growLastSection(image, extra, tail) {
  const {optional, sectionAlign, fileAlign, imageBase, last} = headers(image);
  const rawPointer = image.readUInt32LE(last + 20);          // PointerToRawData
  const rawSize = image.readUInt32LE(last + 16);             // SizeOfRawData
  if (rawPointer + rawSize !== image.length) throw new Error('data after the last section');
  const grownRaw = align(rawSize + extra + tail.length, fileAlign);
  const added = Buffer.alloc(grownRaw - rawSize);
  let state = 0x2545F491;
  for (let i = 0; i < extra; ++i) {  // xorshift: bytes of every value, as code and data have
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    added[i] = state & 0xFF;
  }
  tail.copy(added, extra);
  const grown = Buffer.concat([image, added]);
  grown.writeUInt32LE(grownRaw, last + 16);                   // SizeOfRawData
  grown.writeUInt32LE(grownRaw, last + 8);                    // VirtualSize
  const virtualAddress = grown.readUInt32LE(last + 12);       // VirtualAddress
  grown.writeUInt32LE(align(virtualAddress + grownRaw, sectionAlign), optional + 56);  // SizeOfImage
  return {bytes: grown, tailAddress: imageBase + virtualAddress + rawSize + extra};
}

// The file offset of the loaded address `address` in `image`, by its section table.
function fileOffsetOf(image, address) {
  const {table, sections, imageBase} = headers(image);
  const rva = address - imageBase;
  for (let i = 0; i < sections; ++i) {
    const entry = table + 40 * i;
    const virtualAddress = image.readUInt32LE(entry + 12);
    if (rva >= virtualAddress && rva < virtualAddress + image.readUInt32LE(entry + 16)) {
      return image.readUInt32LE(entry + 20) + rva - virtualAddress;
    }
  }
  return -1;
}

// The engine library at `enginePath` with its protocol text replaced by `text` (bytes,
// without the closing zero): the text goes at the end of the grown last section and the
// one `push imm32` of the old text's address is pointed at it.
export function engineWithProtocolText(enginePath, text) {
  const image = fs.readFileSync(enginePath);
  const {bytes, tailAddress} = growLastSection(image, 0, Buffer.concat([text, Buffer.from([0])]));
  let found = -1;
  for (let at = bytes.indexOf(0x68); at >= 0 && at + 5 <= image.length; at = bytes.indexOf(0x68, at + 1)) {
    const operand = bytes.readUInt32LE(at + 1);
    const offset = fileOffsetOf(image, operand);
    if (offset < 0 || image.indexOf(0, offset) <= offset) continue;
    if (image.subarray(offset, image.indexOf(0, offset)).toString('latin1').startsWith('Protocol')) {
      if (found >= 0) throw new Error(`${enginePath}: more than one push of the protocol text`);
      found = at;
    }
  }
  if (found < 0) throw new Error(`${enginePath}: no push of a protocol text`);
  bytes.writeUInt32LE(tailAddress, found + 1);  // 0x68 push imm32: the operand follows
  return bytes;
}
