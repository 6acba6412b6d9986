// The files given to the page, as entries {path, file()} where file() resolves to the File,
// and the reading of their bytes: a whole file, the first bytes of several, and the SHA-256
// of a client's libraries.
'use strict';

self.l2biPage.files = (() => {
  function fromFileList(list) {
    return Array.from(list, (file) => ({
      path: file.webkitRelativePath || file.name,
      file: () => Promise.resolve(file),
    }));
  }

  // A dropped folder (each of `roots` a FileSystemEntry of what was dropped) is walked for
  // names only; a File is asked for only when it is read.
  async function fromDrop(roots) {
    const found = [];
    const walk = async (entry) => {
      if (entry.isFile) {
        found.push({
          path: entry.fullPath.replace(/^\//, ''),
          file: () => new Promise((resolve, reject) => entry.file(resolve, reject)),
        });
        return;
      }
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child);
      }
    };
    for (const root of roots) await walk(root);
    return found;
  }

  // The whole file of an entry: {bytes, state, size, reason} as l2bi_give_library takes them
  // (state 0 read, 1 larger than `limit` and not read, 2 the browser could not read it).
  async function readFile(entry, limit) {
    try {
      const file = await entry.file();
      if (file.size > limit) return {bytes: null, state: 1, size: file.size, reason: ''};
      return {bytes: new Uint8Array(await file.arrayBuffer()), state: 0, size: file.size, reason: ''};
    } catch (error) {
      return {bytes: null, state: 2, size: 0, reason: String(error)};
    }
  }

  // The first `size` bytes of an entry, and only those; none of a file that cannot be read.
  async function readHead(entry, size) {
    try {
      const file = await entry.file();
      return new Uint8Array(await file.slice(0, size).arrayBuffer());
    } catch (error) {
      return new Uint8Array(0);
    }
  }

  // The first `size` bytes of each entry, each after a byte that gives its length, as
  // l2bi_count_file_heads takes them (l2biLibraries.packHeads).
  async function readHeads(entries, size) {
    return l2biLibraries.packHeads(await Promise.all(entries.map((entry) => readHead(entry, size))));
  }

  // The SHA-256 of a library read, as 64 hex digits, from the browser's own Web Crypto; null
  // for one not read or not hashed. A page served over plain http from another machine has no
  // Web Crypto at all.
  async function digest(library) {
    if (!library || !library.bytes) return null;
    try {
      await self.l2biPage.loadScript('sha256_hex.js');
    } catch (error) {
      return null;
    }
    return self.l2biSha256Hex(library.bytes);
  }

  // The digests of the libraries, [engine, core], taken in the page's worker (digest.js),
  // which is handed their bytes (the scan has read them): Web Crypto's copy of every byte is
  // then made beside this thread while it shows the answer. Taken here where the page may make
  // no worker (opened from disk). Null when the worker failed with the bytes.
  let digester;  // the worker; undefined until first needed, null where there can be none
  let digestsAsked = 0;
  // Made as files are given, so that it has started by the time their digests are taken.
  function startDigester() {
    if (digester !== undefined || !(window.crypto && window.crypto.subtle)) return;
    try {
      digester = new Worker('digest.js');
    } catch (error) {
      digester = null;
    }
  }

  function digests(libraries) {
    startDigester();
    if (digester === null) return Promise.all(libraries.map(digest));
    const id = ++digestsAsked;
    const buffers = libraries.map((library) => (library && library.bytes ? library.bytes.buffer : null));
    return new Promise((resolve) => {
      const answered = (event) => {
        if (event.type === 'message' && event.data.id !== id) return;
        digester.removeEventListener('message', answered);
        digester.removeEventListener('error', answered);
        resolve(event.type === 'message' ? event.data.digests : null);
      };
      digester.addEventListener('message', answered);
      digester.addEventListener('error', answered);
      digester.postMessage({id, buffers}, buffers.filter(Boolean));
    });
  }

  return {fromFileList, fromDrop, readFile, readHeads, startDigester, digests};
})();
