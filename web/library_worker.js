// The page's worker for clients' libraries (library_reading.js). Given {id, files, limit,
// heads, headSize}, each file a File or null, it reads each whole (one larger than `limit` is
// not read) and takes its SHA-256, reads the first `headSize` bytes of each of `heads`, and
// answers {id, read, heads}: the heads packed (packHeads), null for none; for each file
// {bytes, state, size, reason, digest} as the page's readFile gives them (state 0 read, 1 too
// large, 2 the browser could not read it, saying `reason`), digest 64 lower-case hex digits or
// null; null for none. The bytes are handed over, not copied. Files are read with the
// browser's asynchronous reads, which it serves several at once, faster than FileReaderSync.
'use strict';

importScripts('library_reading.js', 'sha256_hex.js');

async function headOf(file, size) {
  try {
    return new Uint8Array(await file.slice(0, size).arrayBuffer());
  } catch (error) {
    return new Uint8Array(0);
  }
}

async function libraryOf(file, limit) {
  if (file.size > limit) return {bytes: null, state: 1, size: file.size, reason: '', digest: null};
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    return {bytes: null, state: 2, size: 0, reason: String(error), digest: null};
  }
  return {bytes, state: 0, size: file.size, reason: '', digest: await self.l2biSha256Hex(bytes)};
}

onmessage = async (event) => {
  const {id, files, limit, heads, headSize} = event.data;
  const [read, headBytes] = await Promise.all([
    Promise.all(files.map((file) => (file === null ? null : libraryOf(file, limit)))),
    Promise.all(heads.map((file) => (file === null ? new Uint8Array(0) : headOf(file, headSize))))]);
  const packed = heads.length > 0 ? self.l2biLibraries.packHeads(headBytes) : null;
  const handed = read.filter((library) => library && library.bytes).map((library) => library.bytes.buffer);
  postMessage({id, read, heads: packed}, packed ? [...handed, packed.buffer] : handed);
};
