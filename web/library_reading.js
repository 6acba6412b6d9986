// The clients of a list answered in workers (library_worker.js), as many as the device has
// processors, each worker with the page's main module of its own: a worker reads a client's
// libraries and the heads of the files that tell its file cipher, takes the libraries'
// SHA-256, and has its module scan and answer the client, as the page's own module answers a
// client given alone. The page's thread then only places the lines, in the folder's order,
// whatever worker finishes first. A page opened from disk, or without Web Crypto, may start no
// worker: it reads and answers the clients itself.
// Also loaded by those workers, for what the page and they both ask of a main module.
'use strict';

self.l2biLibraries = (() => {
  const encoder = new TextEncoder();
  // The main module's calls (module_calls.js).
  const mainCalls = (module) => l2biModuleCalls(module, 'main');

  // The paths of the entries given, each as zero-terminated UTF-8, one after another, as
  // l2bi_choose takes them.
  function packPaths(entries) {
    const paths = entries.map((entry) => encoder.encode(entry.path));
    const packed = new Uint8Array(paths.reduce((sum, path) => sum + path.length + 1, 0));
    let at = 0;
    for (const path of paths) {
      packed.set(path, at);
      at += path.length + 1;
    }
    return packed;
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

  // Makes a call that changes what the main module's `page` holds in force (its catalogue, the
  // server a client is held against): [name, ...arguments] makes the main module's call
  // `name` (addCatalogue) with the page and the arguments, strings and Uint8Arrays, which
  // pass to workers as they are. The page keeps the calls it made, in order, and each worker
  // makes them again on its own module.
  const callPage = (module, page, [name, ...given]) => mainCalls(module)[name](page, ...given);

  // The libraries read, [engine, core] as the page's readFile gives them (null for one not to
  // be given), handed to the scan `result` as the module's page files 0 and 1; the module
  // reads them while l2bi_scan runs.
  function giveLibraries(module, result, libraries) {
    libraries.forEach((library, which) => {
      if (!library) return;
      module.pageFiles[which] = library.bytes;
      mainCalls(module).giveLibrary(result, which, library.state, which, library.size,
        library.reason);
    });
  }

  // The libraries' digests, [engine, core] as 64 hex digits or null each, to the scan
  // `result`; `taken` null when they could not be taken at all.
  function setDigests(module, result, taken) {
    const [engineHex, coreHex] = taken || [null, null];
    mainCalls(module).setDigests(result, taken ? 1 : 0, engineHex, coreHex);
  }

  // The heads packed by packHeads, counted by the scan `result`; false when the module had no
  // memory for them.
  const countHeads = (module, result, packed) => mainCalls(module).countFileHeads(result, packed) !== null;

  // The results of the scan `result` made from what has been added so far, with
  // `digestsPending` and `headsPending` saying what is still on its way: {shown, problem,
  // json, infoTxt, entry}, shown null when not even that could be made.
  function makeResults(module, result, digestsPending, headsPending) {
    const calls = mainCalls(module);
    calls.makeResults(result, digestsPending ? 1 : 0, headsPending);
    const shown = calls.resultShown(result);
    return {
      shown: shown === '' ? null : JSON.parse(shown),
      problem: calls.resultProblem(result),
      json: calls.resultJson(result),
      infoTxt: calls.resultInfoTxt(result),
      entry: calls.resultDraftEntry(result),
    };
  }

  // ---- The page's side: the workers

  // The workers, made when first needed: [{worker, busy, handover, calls}], or null where
  // there can be none. Each is told the paths of a hand-over once (`handover` the last it was
  // told) and the page's calls as they are made (`calls` of them made so far).
  let workers;
  function pool() {
    if (workers !== undefined) return workers;
    const count = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 16));
    try {
      workers = location.protocol === 'file:' || !(self.crypto && self.crypto.subtle) ? null :
        Array.from({length: count}, () =>
          ({worker: new Worker('library_worker.js'), busy: 0, handover: 0, calls: 0}));
    } catch (error) {
      workers = null;
    }
    return workers;
  }

  // How many clients the page keeps being answered: one at each worker and two more, so that
  // no worker waits and the tab holds only those clients' bytes (two at each worker measured
  // no faster, and held more).
  function depth() {
    const made = pool();
    return made ? made.length + 2 : 2;
  }

  let asked = 0;

  // Client `client` of the hand-over `handover` (whose entries `entries` the main module's
  // choice was made of), answered in a worker: its libraries `libraries` ({path, file()},
  // [engine, core], core null for none) read whole, as the page's readFile reads them, and
  // their SHA-256 taken; the first bytes of each of `heads` read; the worker's module
  // brought to the page's state by the calls `calls` (callPage) before it answers. Resolves
  // to what the page keeps of the client, as the page's own answer gives it ({shown, problem,
  // json, infoTxt, entry}, or {failure}), or to null when no worker could answer, for the page
  // to read and answer the client itself.
  async function answer(handover, entries, client, libraries, heads, calls) {
    const made = pool();
    if (!made) return null;
    let files;
    let headFiles;
    try {
      files = await Promise.all(libraries.map((entry) => (entry ? entry.file() : null)));
      headFiles = await Promise.all(heads.map((entry) => entry.file().catch(() => null)));
    } catch (error) {
      return null;  // the page's own reading says why
    }
    const chosen = made.reduce((least, one) => (one.busy < least.busy ? one : least));
    const id = ++asked;
    ++chosen.busy;
    const message = {id, client, files, heads: headFiles, calls: calls.slice(chosen.calls)};
    chosen.calls = calls.length;
    if (chosen.handover !== handover) {
      chosen.handover = handover;
      message.paths = packPaths(entries);
    }
    return new Promise((resolve) => {
      const finish = (kept) => {
        --chosen.busy;
        chosen.worker.removeEventListener('message', heard);
        chosen.worker.removeEventListener('error', failed);
        resolve(kept);
      };
      const heard = (event) => {
        if (event.data.id === id) finish(event.data.kept);
      };
      const failed = (event) => {
        event.preventDefault();
        finish(null);
      };
      chosen.worker.addEventListener('message', heard);
      chosen.worker.addEventListener('error', failed);
      chosen.worker.postMessage(message);
    });
  }

  return {answer, callPage, countHeads, depth, giveLibraries, makeResults, packHeads, packPaths,
    setDigests};
})();
