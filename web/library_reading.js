// The libraries of many clients, read and digested in workers, as many as the device has
// processors: the page's own thread then only scans and shows, while the next clients' bytes
// are read and their SHA-256 taken beside it. A page opened from disk, or without Web Crypto,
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

  let asked = 0;

  // Reads each entry of `entries` ({path, file()}, or null for none) whole, as the page's
  // readFile reads it, and takes its SHA-256: resolves to one {bytes, state, size, reason,
  // digest} for each (null for none), digest the 64 lower-case hex digits or null; or to null
  // when no worker could do it, for the page to read them itself.
  async function read(entries, limit) {
    const made = pool();
    if (!made) return null;
    let files;
    try {
      files = await Promise.all(entries.map((entry) => (entry ? entry.file() : null)));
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
        if (event.data.id === id) finish(event.data.read);
      };
      const failed = (event) => {
        event.preventDefault();
        finish(null);
      };
      chosen.worker.addEventListener('message', heard);
      chosen.worker.addEventListener('error', failed);
      chosen.worker.postMessage({id, files, limit});
    });
  }

  return {depth, read};
})();
