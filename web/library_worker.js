// The page's worker for the clients of a list (library_reading.js), with the page's main
// module of its own. Given {id, client, files, heads, calls, paths}: `calls` the page's calls
// made since the last message (l2biLibraries.callPage), made again here so that this module
// holds in force what the page's does; `paths` the paths of a new hand-over (packPaths), of
// which the module makes its choice as the page's did; then client `client` of that choice,
// its libraries `files` ([engine, core], each a File or null) read whole (one larger than the
// module's limit is not read) and their SHA-256 taken, and the first bytes of each of `heads`
// (Files, null for one the browser could not give). Answers {id, kept}: what the page keeps
// of the client ({shown, problem, json, infoTxt, entry}, or {failure} when not even its
// answer could be made), or null when the module could not start or stopped on an error. The
// results' bytes are handed over, not copied. Files are read with the browser's asynchronous
// reads, which it serves several at once, faster than FileReaderSync.
'use strict';

importScripts('module_calls.js', 'library_reading.js', 'sha256_hex.js', 'l2bi.js');

const mainCalls = (module) => l2biModuleCalls(module, 'main');

const calls = [];  // every call the page has made, in order
let running = null;  // {module, page, made: how many of `calls` it has made, choice, paths}

// The module, made once and again after it stopped on an error (a fresh one is brought to
// the page's state); null when it cannot start.
let starting = null;
function start() {
  starting = starting || createL2bi().then((module) => {
    module.pageFiles = [];
    running = {module, page: mainCalls(module).openPage(), made: 0, choice: 0, paths: null};
    return running;
  }, () => null);
  return starting;
}
start();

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

// The scan of client `client` of the choice made of `paths`, on `run`'s module with the first
// `made` of the page's calls made: 0 when there was no memory for it (the answer then says so).
function newScan(run, made, paths, client) {
  const {module, page} = run;
  for (; run.made < made; ++run.made) l2biLibraries.callPage(module, page, calls[run.made]);
  if (run.paths !== paths) {
    if (run.choice !== 0) mainCalls(module).freeChoice(run.choice);
    run.choice = mainCalls(module).choose(paths) || 0;
    run.paths = paths;
  }
  return run.choice === 0 ? 0 : mainCalls(module).newScan(page, run.choice, client);
}

// The answer of the scan `result` to the libraries and heads read, every fact in.
function answer(module, result, libraries, heads) {
  if (result === 0) return {failure: mainCalls(module).noMemory()};
  const steps = self.l2biLibraries;
  try {
    steps.giveLibraries(module, result, libraries);
    mainCalls(module).scan(result);
    module.pageFiles.length = 0;
    if (self.crypto && self.crypto.subtle) {
      steps.setDigests(module, result, libraries.map((library) => (library ? library.digest : null)));
    }
    if (heads && !steps.countHeads(module, result, heads)) {
      return {failure: mainCalls(module).noMemory()};
    }
    const made = steps.makeResults(module, result, false, 0);
    return made.shown === null ? {failure: made.problem} : made;
  } finally {
    module.pageFiles.length = 0;
    mainCalls(module).freeResult(result);
  }
}

// The hand-over whose paths came last: each message is answered with the paths and the calls
// there were when it came, whichever message the module's start lets go first.
let paths = null;

onmessage = async (event) => {
  const {id, client, files, heads} = event.data;
  calls.push(...event.data.calls);
  if (event.data.paths) paths = event.data.paths;
  const made = calls.length;
  const chosen = paths;
  let run = await start();
  // Started again when the module it waited for stopped on another client's error.
  if (run !== null && run !== running) run = await start();
  let kept = null;
  try {
    if (run !== null) {
      const result = newScan(run, made, chosen, client);
      const limit = mainCalls(run.module).maxLibraryFileSize();
      const headSize = mainCalls(run.module).fileHeadSize();
      const [read, headBytes] = await Promise.all([
        Promise.all(files.map((file) => (file === null ? null : libraryOf(file, limit)))),
        Promise.all(heads.map((file) => (file === null ? new Uint8Array(0) : headOf(file, headSize))))]);
      if (running !== run) throw new Error('the module stopped while the files were read');
      kept = answer(run.module, result, read, heads.length > 0 ? l2biLibraries.packHeads(headBytes) : null);
    }
  } catch (error) {
    // A module that stopped on an error is not trusted with the next client: a fresh one
    // is started, and the page answers this client itself.
    if (running === run) {
      running = null;
      starting = null;
    }
    kept = null;
  }
  const handed = kept && kept.shown ?
    [kept.json, kept.infoTxt, kept.entry].filter(Boolean).map((bytes) => bytes.buffer) : [];
  postMessage({id, kept}, handed);
};
