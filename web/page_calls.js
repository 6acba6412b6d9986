// Every call the page's own scripts make into the WebAssembly modules: the main module (the
// page it opens, a choice made of the paths given, a client's scan), the catalogue module
// (a person's catalogue file or server configuration) and the archive module. The others ask
// these functions and hold no entry point's name; each text comes back as a string.
// (library_reading.js and archive_files.js, which the workers load too, make their own calls.)
'use strict';

self.l2biPage.calls = (() => {
  const page = self.l2biPage;
  const text = (module, pointer) => module.UTF8ToString(pointer);

  // The main module with the page it holds: {module, page}, opened once it has started.
  let opened;
  function started() {
    opened = opened || page.module.then((module) => {
      module.pageFiles = [];
      return {module, page: module._l2bi_open_page()};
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

  const noMemory = ({module}) => text(module, module._l2bi_no_memory());

  // The sentence of a failure the page did not foresee; throws when the module never started.
  async function failure(error) {
    const {module, page: opening} = await started();
    return text(module, module._l2bi_page_failure(opening, String(error)));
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
    const say = (made) => text(module, made);
    const listOf = (count, at) => Array.from({length: count}, (unused, i) => at(i));
    return {
      pointer,
      error: () => say(module._l2bi_choice_error(pointer)),
      // The entries that are catalogue files, by index.
      catalogues: () => listOf(module._l2bi_choice_catalogue_count(pointer),
        (i) => module._l2bi_choice_catalogue(pointer, i)),
      itemCount: () => module._l2bi_choice_item_count(pointer),
      // The client of item `item`, or -1 when the item is an archive.
      itemClient: (item) => module._l2bi_choice_item_client(pointer, item),
      itemArchive: (item) => module._l2bi_choice_item_archive(pointer, item),
      listed: () => module._l2bi_choice_listed(pointer) === 1,
      // The entries of client `client`'s libraries, [engine, core] (core -1 for none).
      libraries: (client) =>
        [module._l2bi_choice_engine(pointer, client), module._l2bi_choice_core(pointer, client)],
      // The entries whose heads tell client `client`'s file cipher.
      heads: (client) => listOf(module._l2bi_choice_head_count(pointer, client),
        (i) => module._l2bi_choice_head(pointer, client, i)),
      reading: (item) => say(module._l2bi_choice_reading(pointer, item)),
      readCount: (read) => say(module._l2bi_choice_read_count(pointer, read)),
      archiveProgress: (item, read, size) =>
        say(module._l2bi_choice_archive_progress(pointer, item, read, size)),
      archiveStopped: (item, which) => say(module._l2bi_choice_archive_stopped(pointer, item, which)),
      summary: (kept, withProblems, archivesWithProblems) =>
        say(module._l2bi_choice_summary(pointer, kept, withProblems, archivesWithProblems)),
      linesCopied: (copied) => say(module._l2bi_choice_lines_copied(pointer, copied)),
      free: () => module._l2bi_free_choice(pointer),
    };
  }

  // The entries' paths to the module, which looks through them; null when it has no memory.
  function choose({module}, entries) {
    const paths = l2biLibraries.packPaths(entries);
    const pointer = l2biLibraries.copyIn(module, paths);
    if (pointer === 0) return null;
    const choice = module._l2bi_choose(pointer, paths.length);
    module._free(pointer);
    return choice === 0 ? null : choiceOf(module, choice);
  }

  // The scan `result` of a client (0 when there was no memory for one), or null.
  function scanOf(module, result) {
    if (result === 0) return null;
    const steps = l2biLibraries;
    return {
      // The libraries read, [engine, core] as given_files.js reads them, scanned.
      scan: (libraries) => {
        steps.giveLibraries(module, result, libraries);
        module._l2bi_scan(result);
        module.pageFiles.length = 0;
      },
      setDigests: (taken) => steps.setDigests(module, result, taken),
      countHeads: (packed) => steps.countHeads(module, result, packed),
      results: (digestsPending, headsPending) =>
        steps.makeResults(module, result, digestsPending, headsPending),
      free: () => {
        module.pageFiles.length = 0;
        module._l2bi_free_result(result);
      },
    };
  }

  const newScan = ({module, page: opening}, choice, client) =>
    scanOf(module, module._l2bi_new_scan(opening, choice.pointer, client));

  // The scan of a client found in an archive, from its record.
  function newArchivedScan({module, page: opening}, record) {
    const pointer = l2biLibraries.copyIn(module, record);
    const result = pointer === 0 ? 0 : module._l2bi_new_archived_scan(opening, pointer, record.length);
    module._free(pointer);
    return scanOf(module, result);
  }

  // The file given on its own but the libraries, asked of the archive module (loaded only
  // now) as the scanner asks of a PATH (l2biArchives.mark); `wanted()` false once a later
  // hand-over took over.
  async function markArchives({module}, choice, entries, wanted) {
    if (module._l2bi_choice_probe_count(choice.pointer) === 0) return;
    await page.loadScript('archive_files.js');
    await l2biArchives.mark(module, choice.pointer, entries, wanted, async (entry) => {
      const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
      return {reader, file: await page.files.readFile(entry, reader._l2bi_max_archive_file_size())};
    });
  }

  // What the archive `entry` holds, read whole by the archive module loaded in the page, as
  // l2biArchives.contents gives it; null once a later hand-over took over (`wanted()` false).
  async function archiveInPage(entry, wanted) {
    const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
    const file = await page.files.readFile(entry, reader._l2bi_max_archive_file_size());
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
    const copied = l2biLibraries.copyIn(reader, bytes);
    const readerName = l2biLibraries.cString(reader, path);
    const reading = reader._l2bi_read_catalogue(copied, bytes.length, readerName);
    reader._free(copied);
    reader._free(readerName);
    const error = reading === 0 ? noMemory(opening) : text(reader, reader._l2bi_catalogue_error(reading));
    if (error !== '') {
      if (reading !== 0) reader._l2bi_free_catalogue_reading(reading);
      return {error, warnings: [], records: null};
    }
    const warnings = text(reader, reader._l2bi_catalogue_warnings(reading)).split('\n').filter(Boolean);
    const size = reader._l2bi_catalogue_records_size(reading);
    const at = reader._l2bi_catalogue_records(reading);
    const records = reader.HEAPU8.slice(at, at + size);
    reader._l2bi_free_catalogue_reading(reading);
    return {error: '', warnings, records};
  }

  // A server's configuration read by the catalogue module: {problem, fault, numbers, count,
  // setting}, problem '' when it could be read, and the numbers and setting only when fault is
  // '' (it names protocol numbers).
  function readServer(opening, reader, bytes) {
    const at = l2biLibraries.copyIn(reader, bytes);
    const reading = at === 0 ? 0 : reader._l2bi_read_server(at, bytes.length);
    reader._free(at);
    const problem = reading === 0 ? noMemory(opening) :
      text(reader, reader._l2bi_server_problem(reading));
    if (problem !== '') {
      if (reading !== 0) reader._l2bi_free_server_reading(reading);
      return {problem};
    }
    const read = {problem, fault: text(reader, reader._l2bi_server_fault(reading))};
    if (read.fault === '') {
      read.count = reader._l2bi_server_numbers_count(reading);
      const at = reader._l2bi_server_numbers(reading);
      read.numbers = reader.HEAPU8.slice(at, at + read.count * 4);
      read.setting = text(reader, reader._l2bi_server_setting(reading));
    }
    reader._l2bi_free_server_reading(reading);
    return read;
  }

  // The releases of the numbers `typed`, as the main module words them; when the tab ran out
  // of memory, that sentence as the error.
  function answerProtocols({module, page: opening}, typed) {
    const pointer = l2biLibraries.cString(module, typed);
    const made = text(module, module._l2bi_answer_protocols(opening, pointer));
    module._free(pointer);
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
    maxLibrarySize: ({module}) => module._l2bi_max_library_file_size(),
    headSize: ({module}) => module._l2bi_file_head_size(),
    maxCatalogueSize: ({module}) => module._l2bi_max_catalogue_file_size(),
    maxServerSize: ({module}) => module._l2bi_max_server_file_size(),
    beginCatalogue: (opening) => callPage(opening, ['begin_catalogue']),
    refuseCatalogue: (opening, path, reason) => callPage(opening, ['refuse_catalogue', path, reason]),
    addCatalogue: (opening, path, records) =>
      callPage(opening, ['add_catalogue', path, {bytes: records, count: records.length}]),
    endCatalogue: (opening) => callPage(opening, ['end_catalogue']) === 1,
    catalogueText: ({module, page: opening}) => text(module, module._l2bi_catalogue_text(opening)),
    catalogueWarningLead: (reader) => text(reader, reader._l2bi_catalogue_warning_lead()),
    refuseServer: (opening, name, reason, fault) =>
      callPage(opening, ['refuse_server', name, reason, fault]),
    setServer: (opening, name, read) => callPage(opening, ['set_server', name,
      {bytes: read.numbers, count: read.count}, read.setting]) === 1,
    serverText: ({module, page: opening}) => text(module, module._l2bi_server_text(opening)),
    copyNote: ({module}, which) => text(module, module._l2bi_copy_note(which)),
  };
})();
