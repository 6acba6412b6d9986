// The libraries of many clients, read and digested in workers, as many as the device has
// processors, with the heads of the files that tell each client's file cipher: the page's own
// thread then only scans and shows, while the next clients' bytes are read and their SHA-256
// taken beside it. Also loaded by those workers (library_worker.js), for packHeads. A page opened from disk, or without Web Crypto,
// may start no worker: it reads and digests on its own thread.
'use strict';

self.l2biLibraries = (() => {
  // The workers, made when first needed: [{worker, busy}], or null where there can be none.
  let workers;
  function pool() {
    if (workers !== undefined) return workers;
    const count = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 16));
    try {
      workers = location.protocol === 'file:' || !(self.crypto && self.crypto.subtle) ? null :
        Array.from({length: count}, () => ({worker: new Worker('library_worker.js'), busy: 0}));
    } catch (error) {
      workers = null;
    }
    return workers;
  }

  // How many clients the page keeps being read: one at each worker, and two more, so that no
  // worker waits and the tab holds only a few clients' bytes beyond those.
  function depth() {
    const made = pool();
    return made ? made.length + 2 : 2;
  }

  // Heads of files (each a Uint8Array, empty for a file that could not be read), each after a
  // byte that gives its length, as the main module's l2bi_count_file_heads takes them.
  function packHeads(heads) {
    const packed = new Uint8Array(heads.reduce((sum, head) => sum + 1 + head.length, 0));
    let at = 0;
    for (const head of heads) {
      packed[at] = head.length;
      packed.set(head, at + 1);
      at += 1 + head.length;
    }
    return packed;
  }

  let asked = 0;

  // Reads each entry of `entries` ({path, file()}, or null for none) whole, as the page's
  // readFile reads it, and takes its SHA-256; and the first `headSize` bytes of each entry of
  // `heads`. Resolves to {libraries, heads}: one {bytes, state, size, reason, digest} for each
  // entry (null for none), digest the 64 lower-case hex digits or null, and the heads packed
  // (packHeads; null for no heads); or to null when no worker could do it, for the page to
  // read them itself.
  async function read(entries, limit, heads = [], headSize = 0) {
    const made = pool();
    if (!made) return null;
    let files;
    let headFiles;
    try {
      files = await Promise.all(entries.map((entry) => (entry ? entry.file() : null)));
      headFiles = await Promise.all(heads.map((entry) => entry.file().catch(() => null)));
    } catch (error) {
      return null;  // the page's own reading says why
    }
    const chosen = made.reduce((least, one) => (one.busy < least.busy ? one : least));
    const id = ++asked;
    ++chosen.busy;
    return new Promise((resolve) => {
      const finish = (result) => {
        --chosen.busy;
        chosen.worker.removeEventListener('message', heard);
        chosen.worker.removeEventListener('error', failed);
        resolve(result);
      };
      const heard = (event) => {
        if (event.data.id === id) finish({libraries: event.data.read, heads: event.data.heads});
      };
      const failed = (event) => {
        event.preventDefault();
        finish(null);
      };
      chosen.worker.addEventListener('message', heard);
      chosen.worker.addEventListener('error', failed);
      chosen.worker.postMessage({id, files, limit, heads: headFiles, headSize});
    });
  }

  return {depth, packHeads, read};
})();
