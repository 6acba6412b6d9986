// The page's worker for clients' libraries (library_reading.js). Given {id, files, limit},
// each file a File or null, it reads each whole (one larger than `limit` is not read) and
// takes its SHA-256, and answers {id, read}: for each file {bytes, state, size, reason,
// digest} as the page's readFile gives them (state 0 read, 1 too large, 2 the browser could
// not read it, saying `reason`), digest 64 lower-case hex digits or null; null for none. The
// bytes are handed over, not copied.
'use strict';

const hex = (digest) =>
  Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');

onmessage = async (event) => {
  const {id, files, limit} = event.data;
  const sync = new FileReaderSync();
  const read = files.map((file) => {
    if (file === null) return null;
    if (file.size > limit) return {bytes: null, state: 1, size: file.size, reason: '', digest: null};
    try {
      const bytes = new Uint8Array(sync.readAsArrayBuffer(file));
      return {bytes, state: 0, size: file.size, reason: '', digest: null};
    } catch (error) {
      return {bytes: null, state: 2, size: 0, reason: String(error), digest: null};
    }
  });
  await Promise.all(read.map(async (library) => {
    if (!library || !library.bytes) return;
    try {
      library.digest = hex(await crypto.subtle.digest('SHA-256', library.bytes));
    } catch (error) {
      library.digest = null;
    }
  }));
  postMessage({id, read}, read.filter((library) => library && library.bytes)
    .map((library) => library.bytes.buffer));
};
