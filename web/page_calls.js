// Every call the page's own scripts make into the WebAssembly modules: the main module (the
// page it opens, a choice made of the paths given, a client's scan), the catalogue module
// (a person's catalogue file or server configuration) and the archive module. The others ask
// these functions and hold no entry point's name; each text comes back as a string.
// (library_reading.js and archive_files.js, which the workers load too, make their own calls.)
// Each call goes through the module's typed calls (module_calls.js).
'use strict';

self.l2biPage.calls = (() => {
  const page = self.l2biPage;
  const mainCalls = (module) => l2biModuleCalls(module, 'main');
  const catalogueCalls = (reader) => l2biModuleCalls(reader, 'catalogue');
  const archiveCalls = (reader) => l2biModuleCalls(reader, 'archive');

  // The main module with the page it holds: {module, page}, opened once it has started.
  let opened;
  function started() {
    opened = opened || page.module.then((module) => {
      module.pageFiles = [];
      return {module, page: mainCalls(module).openPage()};
    });
    return opened;
  }

  // The same, with what the page and its workers both ask of the main module (l2biLibraries),
  // loaded with the first files given or the first numbers asked about: the page's first load
  // need not carry it.
  async function main() {
    const [opening] = await Promise.all([started(), page.loadScript('library_reading.js')]);
    return opening;
  }

  const noMemory = ({module}) => mainCalls(module).noMemory();

  // The sentence of a failure the page did not foresee; throws when the module never started.
  async function failure(error) {
    const {module, page: opening} = await started();
    const said = mainCalls(module).pageFailure(opening, String(error));
    return said === null ? mainCalls(module).noMemory() : said;
  }

  // A module of the page's loaded as a script of its own when it is first needed, started by
  // the function its script defines, named `create`.
  const modules = {};
  function loadModule(src, create) {
    modules[src] = modules[src] || page.loadScript(src).then(() => window[create]()).catch((error) => {
      modules[src] = null;
      throw error;
    });
    return modules[src];
  }

  // The calls that put what the main module's page holds in force (l2biLibraries.callPage),
  // in the order they were made, for the list's workers to make again on their own modules.
  const pageCalls = [];
  function callPage({module, page: opening}, call) {
    pageCalls.push(call);
    return l2biLibraries.callPage(module, opening, call);
  }

  // What the main module's choice `pointer` says of the paths given.
  function choiceOf(module, pointer) {
    const calls = mainCalls(module);
    const listOf = (count, at) => Array.from({length: count}, (unused, i) => at(i));
    return {
      pointer,
      error: () => calls.choiceError(pointer),
      // The entries that are catalogue files, by index.
      catalogues: () => listOf(calls.choiceCatalogueCount(pointer),
        (i) => calls.choiceCatalogue(pointer, i)),
      itemCount: () => calls.choiceItemCount(pointer),
      // The client of item `item`, or -1 when the item is an archive.
      itemClient: (item) => calls.choiceItemClient(pointer, item),
      itemArchive: (item) => calls.choiceItemArchive(pointer, item),
      listed: () => calls.choiceListed(pointer) === 1,
      // The entries of client `client`'s libraries, [engine, core] (core -1 for none).
      libraries: (client) =>
        [calls.choiceEngine(pointer, client), calls.choiceCore(pointer, client)],
      // The entries whose heads tell client `client`'s file cipher.
      heads: (client) => listOf(calls.choiceHeadCount(pointer, client),
        (i) => calls.choiceHead(pointer, client, i)),
      reading: (item) => calls.choiceReading(pointer, item),
      readCount: (read) => calls.choiceReadCount(pointer, read),
      archiveProgress: (item, read, size) => calls.choiceArchiveProgress(pointer, item, read, size),
      archiveStopped: (item, which) => calls.choiceArchiveStopped(pointer, item, which),
      summary: (kept, withProblems, archivesWithProblems) =>
        calls.choiceSummary(pointer, kept, withProblems, archivesWithProblems),
      linesCopied: (copied) => calls.choiceLinesCopied(pointer, copied),
      free: () => calls.freeChoice(pointer),
    };
  }

  // The entries' paths to the module, which looks through them; null when it has no memory.
  function choose({module}, entries) {
    const choice = mainCalls(module).choose(l2biLibraries.packPaths(entries));
    return !choice ? null : choiceOf(module, choice);
  }

  // The scan `result` of a client (0 or null when there was no memory for one), or null.
  function scanOf(module, result) {
    if (!result) return null;
    const steps = l2biLibraries;
    return {
      // The libraries read, [engine, core] as given_files.js reads them, scanned.
      scan: (libraries) => {
        steps.giveLibraries(module, result, libraries);
        mainCalls(module).scan(result);
        module.pageFiles.length = 0;
      },
      setDigests: (taken) => steps.setDigests(module, result, taken),
      countHeads: (packed) => steps.countHeads(module, result, packed),
      results: (digestsPending, headsPending) =>
        steps.makeResults(module, result, digestsPending, headsPending),
      free: () => {
        module.pageFiles.length = 0;
        mainCalls(module).freeResult(result);
      },
    };
  }

  const newScan = ({module, page: opening}, choice, client) =>
    scanOf(module, mainCalls(module).newScan(opening, choice.pointer, client));

  // The scan of a client found in an archive, from its record.
  const newArchivedScan = ({module, page: opening}, record) =>
    scanOf(module, mainCalls(module).newArchivedScan(opening, record));

  // The file given on its own but the libraries, asked of the archive module (loaded only
  // now) as the scanner asks of a PATH (l2biArchives.mark); `wanted()` false once a later
  // hand-over took over.
  async function markArchives({module}, choice, entries, wanted) {
    if (mainCalls(module).choiceProbeCount(choice.pointer) === 0) return;
    await page.loadScript('archive_files.js');
    await l2biArchives.mark(module, choice.pointer, entries, wanted, async (entry) => {
      const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
      const limit = archiveCalls(reader).maxArchiveFileSize();
      return {reader, file: await page.files.readFile(entry, limit)};
    });
  }

  // What the archive `entry` holds, read whole by the archive module loaded in the page, as
  // l2biArchives.contents gives it; null once a later hand-over took over (`wanted()` false).
  async function archiveInPage(entry, wanted) {
    const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
    const file = await page.files.readFile(entry, archiveCalls(reader).maxArchiveFileSize());
    if (!wanted()) return null;
    reader.pageFiles = [file.bytes];
    try {
      return l2biArchives.contents(reader, entry.path, file.state, file.size, file.reason);
    } finally {
      reader.pageFiles = [];
    }
  }

  const catalogueModule = () => loadModule('l2bi_catalogue.js', 'createL2biCatalogue');

  // A catalogue file's bytes read by the catalogue module: {error, warnings, records}, error ''
  // when it was read, each warning one line, records what add_catalogue takes.
  function readCatalogue(opening, reader, bytes, path) {
    const calls = catalogueCalls(reader);
    const reading = calls.readCatalogue(bytes, path);
    const error = !reading ? noMemory(opening) : calls.catalogueError(reading);
    if (error !== '') {
      if (reading) calls.freeCatalogueReading(reading);
      return {error, warnings: [], records: null};
    }
    const warnings = calls.catalogueWarnings(reading).split('\n').filter(Boolean);
    const records = calls.catalogueRecords(reading) || new Uint8Array(0);
    calls.freeCatalogueReading(reading);
    return {error: '', warnings, records};
  }

  // A server's configuration read by the catalogue module: {problem, fault, numbers, count,
  // setting}, problem '' when it could be read, and the numbers and setting only when fault is
  // '' (it names protocol numbers).
  function readServer(opening, reader, bytes) {
    const calls = catalogueCalls(reader);
    const reading = calls.readServer(bytes);
    const problem = !reading ? noMemory(opening) : calls.serverProblem(reading);
    if (problem !== '') {
      if (reading) calls.freeServerReading(reading);
      return {problem};
    }
    const read = {problem, fault: calls.serverFault(reading)};
    if (read.fault === '') {
      read.numbers = calls.serverNumbers(reading) || new Uint8Array(0);
      read.count = read.numbers.length / 4;
      read.setting = calls.serverSetting(reading);
    }
    calls.freeServerReading(reading);
    return read;
  }

  // The releases of the numbers `typed`, as the main module words them; when the tab ran out
  // of memory, that sentence as the error.
  function answerProtocols({module, page: opening}, typed) {
    const made = mainCalls(module).answerProtocols(opening, typed) ?? mainCalls(module).noMemory();
    return made.startsWith('{') ? JSON.parse(made) : {error: made, announcement: '', answers: []};
  }

  return {
    started,
    main,
    noMemory,
    failure,
    choose,
    newScan,
    newArchivedScan,
    markArchives,
    archiveInPage,
    readCatalogue,
    readServer,
    answerProtocols,
    catalogueModule,
    // The list's clients answered in workers (l2biLibraries), brought to the page's state.
    answerInWorker: (handover, entries, client, libraries, heads) =>
      l2biLibraries.answer(handover, entries, client, libraries, heads, pageCalls),
    workerDepth: () => l2biLibraries.depth(),
    maxLibrarySize: ({module}) => mainCalls(module).maxLibraryFileSize(),
    headSize: ({module}) => mainCalls(module).fileHeadSize(),
    maxCatalogueSize: ({module}) => mainCalls(module).maxCatalogueFileSize(),
    maxServerSize: ({module}) => mainCalls(module).maxServerFileSize(),
    beginCatalogue: (opening) => callPage(opening, ['beginCatalogue']),
    refuseCatalogue: (opening, path, reason) => callPage(opening, ['refuseCatalogue', path, reason]),
    addCatalogue: (opening, path, records) => callPage(opening, ['addCatalogue', path, records]),
    endCatalogue: (opening) => callPage(opening, ['endCatalogue']) === 1,
    catalogueText: ({module, page: opening}) => mainCalls(module).catalogueText(opening),
    catalogueWarningLead: (reader) => catalogueCalls(reader).catalogueWarningLead(),
    refuseServer: (opening, name, reason, fault) =>
      callPage(opening, ['refuseServer', name, reason, fault]),
    setServer: (opening, name, read) =>
      callPage(opening, ['setServer', name, read.numbers, read.setting]) === 1,
    serverText: ({module, page: opening}) => mainCalls(module).serverText(opening),
    copyNote: ({module}, which) => mainCalls(module).copyNote(which),
  };
})();
