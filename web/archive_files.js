// Archives given to the page, read by the archive module (l2bi_archive.js). Where the page can
// start a worker, the archive is read there a part at a time: libarchive's reads, skips and
// seeks are served from File.slice with FileReaderSync, so that the page reads what
// l2buildinfo-scan reads of the same archive, whatever its size, and the page's own thread
// stays free to show progress and to stop. A page opened from disk may start no worker: it
// reads an archive whole, up to the size a browser reads at once.
// Used by the page (self.l2biArchives) and by its worker (archive_worker.js).
'use strict';

self.l2biArchives = (() => {
  // The archive module's calls and the main module's (module_calls.js).
  const archiveCalls = (reader) => l2biModuleCalls(reader, 'archive');
  const mainCalls = (module) => l2biModuleCalls(module, 'main');

  // The module's answer for the file given as `path`, by `start` (readArchive or
  // recogniseArchive, which take the same), handed to `take` and then let go: what `take`
  // returns, or null when the module had no memory even for its answer.
  function answerOf(reader, start, path, state, size, reason, take) {
    const reading = start(path || '', state, 0, size, reason || '');
    if (!reading) return null;
    try {
      return take(reading);
    } finally {
      archiveCalls(reader).freeArchiveReading(reading);
    }
  }

  // A library's bytes as the archive module hands them over while it unpacks them
  // (l2bi_take_archived_bytes): gathered here into one buffer of the size the archive states
  // (grown when the bytes outrun it), so that the module's memory never holds a whole library
  // and the buffer itself is what the page is handed. `failed` once there was no memory for it.
  function gathering() {
    const taken = [];
    const take = (number, statedSize, piece) => {
      const library = taken[number] || (taken[number] = {bytes: null, count: 0, failed: false});
      if (library.failed) return;
      try {
        const wanted = library.count + piece.length;
        if (library.bytes === null || wanted > library.bytes.length) {
          // The stated size first (-1 for none), then twice the room each time it runs out.
          const room = library.bytes === null ? statedSize : 2 * library.bytes.length;
          const grown = new Uint8Array(Math.max(wanted, room));
          if (library.bytes) grown.set(library.bytes.subarray(0, library.count));
          library.bytes = grown;
        }
        library.bytes.set(piece, library.count);
        library.count = wanted;
      } catch (error) {
        library.failed = true;
        library.bytes = null;
      }
    };
    // Library `number`'s bytes, `count` of them; undefined when there was no memory for them.
    const bytesOf = (number, count) => {
      const library = taken[number];
      if (library === undefined) return count === 0 ? new Uint8Array(0) : undefined;
      if (library.failed || library.count !== count) return undefined;
      return library.bytes.length === count ? library.bytes : library.bytes.slice(0, count);
    };
    return {take, bytesOf};
  }

  // What the archive module found in an archive: {place, problems, clients: [{record,
  // libraries: [engine, core], sha256: [engine, core]}]}, each library's bytes a Uint8Array
  // or null, each digest 64 hex digits or null. Null when the module, or the script for the
  // bytes the module handed over, had no memory even for its answer.
  function contents(reader, path, state, size, reason) {
    const gathered = gathering();
    reader.takeArchivedBytes = gathered.take;
    try {
      return answerOf(reader, archiveCalls(reader).readArchive, path, state, size, reason,
        (reading) => contentsOf(reader, reading, gathered));
    } finally {
      reader.takeArchivedBytes = null;
    }
  }

  // The reading's answer, its libraries' bytes those `gathered` while it read.
  function contentsOf(reader, reading, gathered) {
    const calls = archiveCalls(reader);
    const clients = [];
    for (let client = 0; client < calls.archiveClientCount(reading); ++client) {
      const libraries = [0, 1].map((which) => {
        const number = calls.archiveLibraryNumber(reading, client, which);
        return number < 0 ? null :
          gathered.bytesOf(number, calls.archiveLibrarySize(reading, client, which));
      });
      if (libraries.includes(undefined)) return null;
      clients.push({
        record: calls.archiveClient(reading, client),
        libraries,
        sha256: [0, 1].map((which) => calls.archiveLibrarySha256(reading, client, which) || null),
      });
    }
    const problems = [];
    for (let i = 0; i < calls.archiveProblemCount(reading); ++i) {
      problems.push(calls.archiveProblem(reading, i));
    }
    return {place: calls.archivePlace(reading), problems, clients};
  }

  // Whether the archive module takes the file given as `path` for an archive, the scanner's
  // decision (l2bi_recognise_archive): {kind, what}, `what` saying what a file of kind 0 is
  // instead. Null when the module had no memory even for its answer.
  function recognised(reader, path, state, size, reason) {
    const calls = archiveCalls(reader);
    return answerOf(reader, calls.recogniseArchive, path, state, size, reason, (reading) => ({
      kind: calls.archiveKind(reading),
      what: calls.archiveProblemCount(reading) > 0 ? calls.archiveProblem(reading, 0) : '',
    }));
  }

  // The archive `file` read a part at a time in this worker, by the module `reader`, with
  // `read` (contents, or recognised for only whether it is one); each part read is told to
  // `progress(position)`, the furthest byte reached.
  function readByParts(reader, path, file, progress, read = contents) {
    const sync = new FileReaderSync();
    // `blob`'s bytes, `size` of them, copied to `into` in the module; the furthest byte
    // reached told. 0 when the browser could not read them all.
    const serve = (blob, size, into, reached) => {
      try {
        const bytes = new Uint8Array(sync.readAsArrayBuffer(blob));
        if (bytes.length !== size) return 0;
        reader.HEAPU8.set(bytes, into);
        progress(reached);
        return size;
      } catch (error) {
        return 0;
      }
    };
    reader.readArchivePart = (offset, size, into) =>
      serve(file.slice(offset, offset + size), size, into, offset + size);
    // Parts far apart (a zip's headers) in one read of the browser's, a Blob of their slices:
    // each read costs far more than its bytes.
    reader.readArchiveParts = (offsets, sizes, into) => {
      const slices = Array.from(offsets, (offset, i) => file.slice(offset, offset + sizes[i]));
      const total = sizes.reduce((sum, size) => sum + size, 0);
      const last = offsets.length - 1;
      return serve(new Blob(slices), total, into, offsets[last] + sizes[last]);
    };
    try {
      return read(reader, path, 3, file.size, '');
    } finally {
      reader.readArchivePart = null;
      reader.readArchiveParts = null;
    }
  }

  // The worker that reads archives, made when first needed; null where the page can make none
  // (opened from disk), or once it has failed.
  let worker;
  function archiveWorker() {
    if (worker === undefined) {
      try {
        worker = typeof Worker !== 'undefined' && location.protocol !== 'file:' ?
          new Worker('archive_worker.js') : null;
      } catch (error) {
        worker = null;
      }
    }
    return worker;
  }

  // The worker stopped where it is; the next archive starts a new one (`next` undefined) or
  // is read in the page (null).
  function letGo(reading, next) {
    reading.terminate();
    worker = next;
  }

  let asked = 0;
  let stopping = null;  // stops the reading under way

  // Reads the archive `entry` ({path, file()}) in the worker: resolves to its contents, or to
  // {stopped: true} when stop() was called, or to null when the worker could not read it
  // (it failed to start or ran out of memory), in which case the page reads it itself.
  // `progress(read, size)` is called as the worker reaches further into the archive. With
  // `recognise`, the worker only tells whether the file is an archive (recognised).
  async function readInWorker(entry, progress, recognise = false) {
    const reading = archiveWorker();
    if (!reading) return null;
    const file = await entry.file();
    const id = ++asked;
    return new Promise((resolve) => {
      const finish = (result) => {
        reading.removeEventListener('message', heard);
        reading.removeEventListener('error', failed);
        stopping = null;
        resolve(result);
      };
      const heard = (event) => {
        if (event.data.id !== id) return;
        if (event.data.read !== undefined) {
          progress(event.data.read, file.size);
          return;
        }
        if (event.data.contents === undefined) return;
        const {contents} = event.data;
        // A module that stopped on an error is not trusted with the next archive.
        if (contents === null) letGo(reading, undefined);
        finish(contents);
      };
      const failed = (event) => {
        event.preventDefault();
        letGo(reading, null);
        finish(null);
      };
      stopping = () => {
        letGo(reading, undefined);
        finish({stopped: true});
      };
      reading.addEventListener('message', heard);
      reading.addEventListener('error', failed);
      reading.postMessage({id, path: entry.path, file, recognise});
    });
  }

  // What the archive module makes of the file `entry` (recognised): in the worker a part at a
  // time, else in the page by the module and from the whole file that `inPage()` resolves to
  // ({reader, file: {bytes, state, size, reason}}). Null when it could not say.
  async function recognise(entry, inPage) {
    const inWorker = await readInWorker(entry, () => {}, true);
    if (inWorker !== null) return inWorker.stopped ? null : inWorker;
    const {reader, file} = await inPage();
    reader.pageFiles = [file.bytes];
    try {
      return recognised(reader, entry.path, file.state, file.size, file.reason);
    } finally {
      reader.pageFiles = [];
    }
  }

  // Each file given on its own that may be an archive (the probes of the main module's
  // `choice`, among `entries`) asked of the archive module while `wanted()`, as recognise
  // asks with `inPage`, and its answer given to the main module `module`, which tells the
  // archives among them; a file the module could not answer for is given as unanswered (-1).
  async function mark(module, choice, entries, wanted, inPage) {
    const calls = mainCalls(module);
    for (let i = 0; i < calls.choiceProbeCount(choice) && wanted(); ++i) {
      const entry = entries[calls.choiceProbe(choice, i)];
      const found = await recognise(entry, () => inPage(entry));
      const given = calls.choiceGiveKind(choice, i, found ? found.kind : -1, found ? found.what : null);
      if (given === null) return;
    }
  }

  function stop() {
    if (stopping) stopping();
  }

  // Makes the worker now, which starts its module at once: called when a person reaches for
  // files, or as soon as what was given holds an archive, so that compiling the module overlaps
  // the file dialog and the page's first reads instead of following them.
  function prepare() {
    archiveWorker();
  }

  // Lets a worker made ahead of need go when what was given holds no archive; one that is
  // reading is kept.
  function release() {
    if (worker && !stopping) letGo(worker, undefined);
  }

  return {contents, mark, prepare, readByParts, readInWorker, recognise, recognised, release, stop};
})();
