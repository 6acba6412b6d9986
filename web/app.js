// The page's script. It hands the paths of what was given to the WebAssembly code, which
// finds the clients in them, the files whose first bytes tell each client's cipher, the
// files that may be archives and any catalogue file of the user's own; reads those files'
// bytes for it (an archive a part at a time, in a worker: archive_files.js), or has a list's
// clients read and answered by the same code in workers, a few clients ahead
// (library_reading.js); and shows what it returns. Every sentence on the page but the fixed
// labels of index.html comes from the C++ code, as does every byte of info.txt, of the JSON
// line and of the catalogue entry; this script only moves bytes and places texts.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  // Moved between the next step that names it and the other actions, so held here.
  const entryButton = byId('copy-entry');
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let handovers = 0;    // the latest hand-over wins when files arrive while one is read
  let shownList = null; // the clients shown: {choice, kept: [...]}, each kept client
                        // {shown, problem, json, infoTxt, entry}
  let current = null;   // the kept client whose answer is shown
  let lastClients = null;  // the entries of the last hand-over that held clients

  const started = createL2bi().then((module) => {
    module.pageFiles = [];
    return {module, page: module._l2bi_open_page()};
  }, (error) => {
    byId('no-wasm').hidden = false;
    throw error;
  });
  started.catch(() => {});  // said on the page; each use of the module handles it again

  const text = (module, pointer) => module.UTF8ToString(pointer);

  function showStatus(sentence, isError) {
    const status = byId('status');
    status.textContent = sentence;
    status.classList.toggle('error', Boolean(isError));
  }

  function showError(sentence) {
    byId('result').hidden = true;
    byId('clients').hidden = true;
    current = null;
    showStatus(sentence, true);
  }

  // Given or dropped entries: {path, file()} where file() resolves to the File.
  function entriesFromFileList(list) {
    return Array.from(list, (file) => ({
      path: file.webkitRelativePath || file.name,
      file: () => Promise.resolve(file),
    }));
  }

  // A dropped folder is walked for names only; a File is asked for only when it is read.
  async function entriesFromDrop(items) {
    const roots = items.map((item) => item.webkitGetAsEntry()).filter(Boolean);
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

  // What the page and its workers both ask of the main module (l2biLibraries), loaded with
  // the first files given or the first numbers asked about: the page's first load need not
  // carry it.
  const moduleSteps = () => loadScript('library_reading.js');

  // The calls that put what the main module's page holds in force (l2biLibraries.callPage),
  // in the order they were made, for the list's workers to make again on their own modules.
  const pageCalls = [];
  function callPage(module, page, call) {
    pageCalls.push(call);
    return l2biLibraries.callPage(module, page, call);
  }

  // The entries' paths to the module, which looks through them; 0 when it has no memory.
  function choose(module, entries) {
    const paths = l2biLibraries.packPaths(entries);
    const pointer = l2biLibraries.copyIn(module, paths);
    if (pointer === 0) return 0;
    const choice = module._l2bi_choose(pointer, paths.length);
    module._free(pointer);
    return choice;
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
      await loadScript('sha256_hex.js');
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

  // After the browser has had the chance to paint what is shown (a hidden tab paints nothing
  // and runs no animation frames, hence the timer too).
  function painted() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 0));
      setTimeout(resolve, 50);
    });
  }

  // The entries of client `client`'s libraries, [engine, core] (null for no core).
  function libraryEntries(module, choice, client, entries) {
    const core = module._l2bi_choice_core(choice, client);
    return [entries[module._l2bi_choice_engine(choice, client)], core < 0 ? null : entries[core]];
  }

  // The entries whose heads tell client `client`'s file cipher.
  function headEntries(module, choice, client, entries) {
    const heads = [];
    for (let i = 0; i < module._l2bi_choice_head_count(choice, client); ++i) {
      heads.push(entries[module._l2bi_choice_head(choice, client, i)]);
    }
    return heads;
  }

  // Reads client `client` of `choice` and returns what the page keeps of it, as `answer` does.
  async function readClient(module, page, choice, client, entries, handover, update) {
    const heads = headEntries(module, choice, client, entries);
    const libraries = await Promise.all(libraryEntries(module, choice, client, entries).map((entry) =>
      (entry ? readFile(entry, module._l2bi_max_library_file_size()) : null)));
    if (handover !== handovers) return null;
    return answer(module, module._l2bi_new_scan(page, choice, client), libraries, heads, handover,
      update);
  }

  // The scan `result` (0 when there was no memory for one) of the `libraries` read, [engine,
  // core] as readFile gives them or null for one not to be given, and of the heads of `heads`:
  // what the page keeps of the client, or a sentence ({failure}) when not even its answer could
  // be made. `update(now, pending)` is called with the results each time they are made: the
  // release and the facts as soon as the libraries are scanned; then with their SHA-256 digests
  // and the file cipher of the client's folder, which take the tab about as long again (the
  // digests copy every byte once more, and each file's head is a read of its own for the
  // browser). Null when a later hand-over took over.
  // `digesting`, when given, is a promise of the libraries' digests as digests() gives them,
  // which another worker is taking.
  async function answer(module, result, libraries, heads, handover, update, digesting = null) {
    if (result === 0) return {failure: text(module, module._l2bi_no_memory())};
    const steps = l2biLibraries;
    try {
      steps.giveLibraries(module, result, libraries);
      module._l2bi_scan(result);
      module.pageFiles.length = 0;
      const pending = {digests: Boolean(window.crypto && window.crypto.subtle), heads: heads.length};
      // Taken already where the archive's worker read the libraries.
      if (pending.digests && libraries.some((library) => library && library.digest !== undefined)) {
        steps.setDigests(module, result, libraries.map((library) => (library ? library.digest : null)));
        pending.digests = false;
      }
      // Else they start now, beside the making and the showing of the answer.
      const taken = pending.digests ? digesting || digests(libraries) : null;
      let now = steps.makeResults(module, result, pending.digests, pending.heads);
      if (now.shown === null) return {failure: now.problem};
      update(now, pending);
      if (pending.digests || pending.heads > 0) {
        // Only an answer shown is worth painting before the rest.
        if (current === now) await painted();
        if (handover !== handovers) return null;
        // The heads are read while the digests are taken.
        const packed = pending.heads > 0 ?
          readHeads(heads, module._l2bi_file_head_size()) : Promise.resolve(null);
        if (pending.digests) {
          const hex = await taken;
          if (handover !== handovers) return null;
          steps.setDigests(module, result, hex);
          pending.digests = false;
          if (pending.heads > 0) update(steps.makeResults(module, result, false, pending.heads), pending);
        }
        const headBytes = await packed;
        if (handover !== handovers) return null;
        if (headBytes) {
          if (!steps.countHeads(module, result, headBytes)) {
            return {failure: text(module, module._l2bi_no_memory())};
          }
          pending.heads = 0;
        }
        now = steps.makeResults(module, result, pending.digests, pending.heads);
        if (now.shown === null) return {failure: now.problem};
        update(now, pending);
      }
      return now;
    } finally {
      module.pageFiles.length = 0;
      module._l2bi_free_result(result);
    }
  }

  // A script of the page's loaded when it is first needed, as the page's first load need not
  // carry it.
  const scripts = {};
  function loadScript(src) {
    scripts[src] = scripts[src] || new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => {
        scripts[src] = null;
        reject(new Error(script.src));
      };
      document.head.append(script);
    });
    return scripts[src];
  }

  // A module of the page's loaded as a script of its own when it is first needed, started by
  // the function its script defines, named `create`.
  const modules = {};
  function loadModule(src, create) {
    modules[src] = modules[src] || loadScript(src).then(() => window[create]()).catch((error) => {
      modules[src] = null;
      throw error;
    });
    return modules[src];
  }

  // An archive still being read (archive_files.js, once loaded) stops.
  const stopArchive = () => {
    if (self.l2biArchives) self.l2biArchives.stop();
  };

  // The archive's worker made, and its module compiling, ahead of need (l2biArchives.prepare);
  // `holds` false lets one so made go again.
  const prepareArchives = (holds = true) => {
    if (holds) {
      loadScript('archive_files.js').then(() => self.l2biArchives.prepare()).catch(() => {});
    } else if (self.l2biArchives) {
      self.l2biArchives.release();
    }
  };

  // The clients inside the archive `entry` (item `item` of `choice`), read in one pass by the
  // archive module (l2biArchives: in a worker a part at a time, else in the page whole), each
  // answered by the main module from its record and its libraries' bytes as `answer` answers
  // a client given as files, and handed to `keep` in the archive's order. Returns the
  // archive's own problems ({place, problems}), or what `answer` returned when it stopped.
  async function readArchive(module, page, choice, item, entry, handover, update, keep) {
    const found = await archiveContents(module, choice, item, entry, handover);
    if (handover !== handovers) return null;
    if (found === null) return {failure: text(module, module._l2bi_no_memory())};
    if (found.stopped) {
      return {place: text(module, module._l2bi_choice_archive_stopped(choice, item, 0)),
        problems: [text(module, module._l2bi_choice_archive_stopped(choice, item, 1))]};
    }
    for (const client of found.clients) {
      const record = l2biLibraries.copyIn(module, client.record);
      const result = record === 0 ? 0 :
        module._l2bi_new_archived_scan(page, record, client.record.length);
      module._free(record);
      const libraries = client.libraries.map((bytes) => (bytes ?
        {bytes, state: 0, size: bytes.length, reason: ''} : null));
      // With their digests where the worker takes them.
      const kept = await answer(module, result, libraries, [], handover, update, client.digests);
      if (kept === null || kept.failure !== undefined) return kept;
      keep(kept);
    }
    return {place: found.place, problems: found.problems};
  }

  // What the archive `entry` holds, as l2biArchives gives it; read in the worker with its
  // progress shown and a button to stop it, else by the archive module loaded in the page.
  async function archiveContents(module, choice, item, entry, handover) {
    await loadScript('archive_files.js');
    if (handover !== handovers) return null;
    const progress = byId('archive-progress');
    const bar = byId('archive-read');
    let said = 0;
    const reached = (read, size) => {
      if (handover !== handovers) return;
      bar.max = size;
      bar.value = read;
      const sentence = text(module, module._l2bi_choice_archive_progress(choice, item, read, size));
      byId('clients-progress').textContent = sentence;
      // The status line, which is read out, now and then.
      if (performance.now() - said > 5000) {
        said = performance.now();
        showStatus(sentence);
      }
    };
    bar.removeAttribute('value');
    progress.hidden = false;
    try {
      const inWorker = await l2biArchives.readInWorker(entry, reached);
      if (inWorker !== null) return inWorker;
    } finally {
      progress.hidden = true;
    }
    const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
    const file = await readFile(entry, reader._l2bi_max_archive_file_size());
    if (handover !== handovers) return null;
    reader.pageFiles = [file.bytes];
    try {
      return l2biArchives.contents(reader, entry.path, file.state, file.size, file.reason);
    } finally {
      reader.pageFiles = [];
    }
  }

  // The files given on their own but the libraries, asked of the archive module (loaded only
  // now) as the scanner asks of a PATH (l2biArchives.mark).
  async function markArchives(module, choice, entries, handover) {
    if (module._l2bi_choice_probe_count(choice) === 0) return;
    await loadScript('archive_files.js');
    await l2biArchives.mark(module, choice, entries, () => handover === handovers, async (entry) => {
      const reader = await loadModule('l2bi_archive.js', 'createL2biArchive');
      return {reader, file: await readFile(entry, reader._l2bi_max_archive_file_size())};
    });
  }

  // The catalogue files given, read by the catalogue module (loaded only now) and put in force
  // for the tab by the main module. False, with the reason shown, when one of them is refused.
  async function putCatalogueInForce(module, page, files) {
    const limit = module._l2bi_max_catalogue_file_size();
    const read = await Promise.all(files.map((entry) => readFile(entry, limit)));
    const reader = read.some((file) => file.bytes) ?
      await loadModule('l2bi_catalogue.js', 'createL2biCatalogue') : null;
    const {copyIn, cString} = l2biLibraries;
    callPage(module, page, ['begin_catalogue']);
    const warnings = [];
    for (const [i, file] of read.entries()) {
      if (!file.bytes) {
        callPage(module, page, ['refuse_catalogue', files[i].path, file.reason]);
      } else {
        const bytes = copyIn(reader, file.bytes);
        const readerName = cString(reader, files[i].path);
        const reading = reader._l2bi_read_catalogue(bytes, file.bytes.length, readerName);
        reader._free(bytes);
        reader._free(readerName);
        const error = reading === 0 ? text(module, module._l2bi_no_memory()) :
          text(reader, reader._l2bi_catalogue_error(reading));
        if (error !== '') {
          if (reading !== 0) reader._l2bi_free_catalogue_reading(reading);
          callPage(module, page, ['begin_catalogue']);  // what was added so far is let go, unused
          showError(error);
          return false;
        }
        warnings.push(...text(reader, reader._l2bi_catalogue_warnings(reading)).split('\n').filter(Boolean));
        const size = reader._l2bi_catalogue_records_size(reading);
        const at = reader._l2bi_catalogue_records(reading);
        const records = reader.HEAPU8.slice(at, at + size);
        reader._l2bi_free_catalogue_reading(reading);
        callPage(module, page, ['add_catalogue', files[i].path, {bytes: records, count: size}]);
      }
    }
    const inForce = callPage(module, page, ['end_catalogue']) === 1;
    const sentence = text(module, module._l2bi_catalogue_text(page));
    if (!inForce) {
      showError(sentence);
      return false;
    }
    byId('catalogue').textContent = sentence;
    byId('catalogue').hidden = false;
    // Faults of the files now in force, each one line, under the catalogue's sentence.
    byId('catalogue-warning-lead').textContent =
      warnings.length > 0 ? text(reader, reader._l2bi_catalogue_warning_lead()) : '';
    byId('catalogue-warning-list').replaceChildren(...warnings.map((line) => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
    byId('catalogue-warnings').hidden = warnings.length === 0;
    showStatus(sentence);
    return true;
  }

  // Reads what was given and shows it: one client's answer, or a list of several, each client
  // or archive read in turn; a catalogue file first put in force.
  async function handOver(entries) {
    const handover = ++handovers;
    stopArchive();  // an archive still being read is of the hand-over before
    performance.clearMarks('l2bi-handover');
    performance.clearMeasures('l2bi-result');
    performance.clearMeasures('l2bi-complete');
    performance.mark('l2bi-handover');
    startDigester();
    // A list shown is about to be replaced: busy from now on, not only once the new one is
    // begun (which may first wait for the files given on their own to be recognised), so that
    // neither assistive technology nor "Copy all" takes the old list for the new.
    const list = byId('clients');
    list.setAttribute('aria-busy', 'true');
    try {
      await readGiven(entries, handover);
    } finally {
      // Else a later hand-over holds it busy.
      if (handover === handovers) list.setAttribute('aria-busy', 'false');
    }
  }

  // What handOver does once the list is marked busy.
  async function readGiven(entries, handover) {
    const [{module, page}] = await Promise.all([started, moduleSteps()]);
    const choice = choose(module, entries);
    if (choice === 0) {
      showError(text(module, module._l2bi_no_memory()));
      return;
    }
    let keepChoice = false;
    try {
      await markArchives(module, choice, entries, handover);
      if (handover !== handovers) return;
      const items = module._l2bi_choice_item_count(choice);
      prepareArchives(Array.from({length: items}, (unused, item) => item)
        .some((item) => module._l2bi_choice_item_client(choice, item) < 0));
      const error = text(module, module._l2bi_choice_error(choice));
      if (error !== '') {
        showError(error);
        return;
      }
      const catalogues = [];
      for (let i = 0; i < module._l2bi_choice_catalogue_count(choice); ++i) {
        catalogues.push(entries[module._l2bi_choice_catalogue(choice, i)]);
      }
      if (catalogues.length > 0) {
        if (!await putCatalogueInForce(module, page, catalogues) || handover !== handovers) return;
      }
      const count = module._l2bi_choice_item_count(choice);
      if (count === 0) {
        // A catalogue on its own: the clients last given are read again against it.
        if (lastClients) handOver(lastClients).catch(fail);
        return;
      }
      lastClients = entries.filter((entry) => !catalogues.includes(entry));
      keepChoice = await readClients(module, page, choice, count, entries, handover);
    } finally {
      if (!keepChoice) module._l2bi_free_choice(choice);
    }
  }

  // Reads the `count` items of `choice` one after another, the clients given as files and
  // those inside archives; true when the list shown keeps the choice (for its sentences).
  async function readClients(module, page, choice, count, entries, handover) {
    const several = module._l2bi_choice_listed(choice) === 1;
    const list = {choice, kept: []};
    const previous = shownList;
    shownList = null;
    if (previous) module._l2bi_free_choice(previous.choice);
    current = null;
    byId('result').hidden = true;
    byId('clients').hidden = !several;
    byId('client-rows').replaceChildren();
    byId('list-note').textContent = '';
    byId('copy-all').disabled = true;
    byId('clients').setAttribute('aria-busy', 'true');
    showStatus(text(module, module._l2bi_choice_reading(choice, 0)));
    let withProblems = 0;
    let archivesWithProblems = 0;
    let announced = false;
    // The first client's answer is shown as it comes; with one client, its arrival is
    // announced as soon as the release is there.
    const update = (now, pending) => {
      if (list.kept.length > 0) return;
      showAnswer(now, pending);
      if (!several && !announced) {
        announced = true;
        arrived(now.shown.announcement, 'release-heading');
      }
    };
    // The status line, which is read out, counts the clients read now and then, not each one.
    let counted = performance.now();
    const keep = (kept) => {
      if (list.kept.length === 0) performance.measure('l2bi-complete', 'l2bi-handover');
      list.kept.push(kept);
      if (kept.shown.withProblems) ++withProblems;
      if (several) {
        addRow(list, list.kept.length - 1);
        if (list.kept.length === 1) arrived(null, 'clients-title');
        if (performance.now() - counted > 2000) {
          counted = performance.now();
          showStatus(text(module, module._l2bi_choice_read_count(choice, list.kept.length)));
        }
      }
    };
    // In a list, the clients given as files are answered ahead of their turn, in workers
    // (l2biLibraries), while the page places the lines before; each line still in the
    // folder's order. A client no worker could answer is read and answered here.
    const ahead = new Map();  // item: its answer from a worker, on its way
    let askedUpTo = 0;
    const askAhead = (from) => {
      for (; several && askedUpTo < count && askedUpTo < from + l2biLibraries.depth(); ++askedUpTo) {
        const client = module._l2bi_choice_item_client(choice, askedUpTo);
        if (client >= 0) {
          ahead.set(askedUpTo, l2biLibraries.answer(handover, entries, client,
            libraryEntries(module, choice, client, entries), headEntries(module, choice, client, entries),
            pageCalls));
        }
      }
    };
    // The answer of client `client`: from a worker, else read and answered here.
    const readListed = async (item, client) => {
      const inWorker = await ahead.get(item);
      ahead.delete(item);
      if (handover !== handovers) return null;
      if (!inWorker) return readClient(module, page, choice, client, entries, handover, update);
      if (inWorker.failure === undefined) update(inWorker, {digests: false, heads: 0});
      return inWorker;
    };
    for (let item = 0; item < count; ++item) {
      byId('clients-progress').textContent = text(module, module._l2bi_choice_reading(choice, item));
      askAhead(item);
      const client = module._l2bi_choice_item_client(choice, item);
      const read = client >= 0 ? await readListed(item, client) :
        await readArchive(module, page, choice, item,
          entries[module._l2bi_choice_item_archive(choice, item)], handover, update, keep);
      if (read === null) return false;
      if (read.failure !== undefined) {
        showError(read.failure);
        return false;
      }
      if (client >= 0) {
        keep(read);
      } else if (read.problems.length > 0) {
        ++archivesWithProblems;
        addArchiveRows(read);
      }
    }
    if (several && list.kept.length === 0) arrived(null, 'clients-title');
    byId('clients').setAttribute('aria-busy', 'false');
    if (!several) return false;
    shownList = list;
    const summary = text(module,
      module._l2bi_choice_summary(choice, list.kept.length, withProblems, archivesWithProblems));
    byId('clients-progress').textContent = summary;
    byId('copy-all').disabled = list.kept.length === 0 || list.kept.some((kept) => kept.json === null);
    showStatus(summary);
    keptInView('clients-title');
    return true;
  }

  // A result has arrived: the live region says `sentence` (the release and the protocol),
  // focus moves to the heading `headingId` and the page brings it into view.
  function arrived(sentence, headingId) {
    if (sentence) showStatus(sentence);
    performance.measure('l2bi-result', 'l2bi-handover');
    const heading = byId(headingId);
    heading.focus({preventScroll: true});
    const top = heading.closest('section').getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight / 2) {
      heading.closest('section').scrollIntoView({block: 'start'});
    }
  }

  // The lines above a heading brought into view may since have grown shorter (the status line
  // that named a long place now says the summary): while the heading still has the focus, its
  // section is brought back to the top of the screen rather than left cut off above it.
  function keptInView(headingId) {
    const heading = byId(headingId);
    if (document.activeElement !== heading) return;
    if (heading.closest('section').getBoundingClientRect().top < 0) {
      heading.closest('section').scrollIntoView({block: 'start'});
    }
  }

  // A text as the C++ code gives it: its start, and when it was cut, what follows the cut.
  function put(element, shown) {
    element.append(shown.text);
    if (shown.more) {
      const more = document.createElement('span');
      more.className = 'cut';
      more.textContent = shown.more;
      element.append(more);
    }
    return element;
  }

  function element(tag, className, content) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (content !== undefined) made.textContent = content;
    return made;
  }

  // A source of a release, a link when it begins with an address (opened in a tab of its own;
  // this page itself asks nothing of it).
  function source(shown) {
    const item = document.createElement('li');
    if (shown.address === null) {
      item.textContent = shown.text;
      return item;
    }
    const link = element('a', '', shown.address);
    link.href = shown.address;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    item.append(link, shown.text.slice(shown.address.length));
    return item;
  }

  function sources(candidate) {
    const list = element('ul');
    list.append(...candidate.sources.map(source));
    const details = element('details', 'sources');
    details.append(element('summary', '', candidate.sourcesTitle), list);
    return details;
  }

  // The answer for one client, as the C++ code made it for showing; `pending` says what is
  // still on its way.
  function showAnswer(now, pending) {
    const {shown, problem, json, infoTxt, entry} = now;
    current = now;
    const release = shown.release;
    const heading = byId('release-heading');
    heading.textContent = release.heading;
    heading.classList.toggle('unsettled', !release.settled);
    byId('release-sentence').textContent = release.sentence;
    byId('release-sentence').hidden = release.sentence === '';
    const why = byId('release-why');
    why.replaceChildren();
    byId('candidates').replaceChildren();
    if (release.settled) {
      why.append(element('span', 'reason', release.candidates[0].reason),
        sources(release.candidates[0]));
    } else {
      byId('candidates').append(...release.candidates.map((candidate) => {
        const item = document.createElement('li');
        item.append(element('span', 'candidate-title', candidate.title),
          element('span', 'reason', candidate.reason), sources(candidate));
        return item;
      }));
    }
    byId('ruled-out-block').hidden = release.ruledOut.length === 0;
    byId('ruled-out').replaceChildren(...release.ruledOut.map((ruledOut) => {
      const item = document.createElement('li');
      item.append(element('span', 'candidate-title', ruledOut.name),
        element('span', 'reason', ruledOut.reason));
      return item;
    }));
    byId('server-block').hidden = shown.servers.length === 0;
    byId('server-verdicts').replaceChildren(...shown.servers.map((server) =>
      element('li', server.accepts === null ? '' : server.accepts ? 'accepts' : 'refuses', server.text)));
    byId('hints-block').hidden = shown.hints.length === 0;
    byId('hints').replaceChildren(...shown.hints.map((hint) => element('li', '', hint)));
    const steps = shown.nextSteps.map((step) => element('li', '', step));
    byId('next-steps').replaceChildren(...steps);
    // "Copy catalogue entry" stands with the step that says what it gives, else with the others.
    if (shown.entryStep >= 0) steps[shown.entryStep].append(' ', entryButton);
    else byId('copy-json').after(entryButton);
    byId('facts').replaceChildren(...shown.facts.map((fact) => {
      const row = element('div', 'fact');
      row.dataset.key = fact.key;
      row.dataset.state = fact.state;
      const value = document.createElement('dd');
      // The problem that stopped a missing fact stands in its place.
      if (fact.cause) put(value.appendChild(element('span', 'cause')), fact.cause);
      else put(value, fact.text);
      row.append(element('dt', '', fact.label), value);
      return row;
    }));
    byId('files-read').replaceChildren(...shown.files.map((file) => put(element('li'), file)));
    const problems = byId('problems');
    problems.replaceChildren(...shown.problems.map((shownProblem) => put(element('li'), shownProblem)));
    if (shown.noProblems) problems.append(element('li', 'none', shown.noProblems));
    byId('download').disabled = infoTxt === null;
    byId('copy-json').disabled = json === null;
    byId('copy-entry').disabled = entry === null;
    byId('action-note').textContent = problem !== '' ? problem : shown.actionNote;
    const details = byId('json').parentElement;
    details.hidden = shown.jsonLine === null;
    byId('json').replaceChildren();
    if (shown.jsonLine !== null) put(byId('json'), shown.jsonLine);
    // Busy, for assistive technology, while facts are still on their way.
    byId('result').setAttribute('aria-busy', String(pending.digests || pending.heads > 0));
    byId('result').hidden = false;
  }

  // A place as the C++ code gives it, each name with the separator after it a piece of its
  // own (style.css keeps a piece whole), so that a narrow screen wraps it between names, not
  // within one.
  function putPlace(into, shown) {
    for (const piece of shown.text.split(/( +)/)) {
      if (piece.startsWith(' ')) {
        into.append(piece);  // a break between words, as anywhere
      } else {
        for (const part of piece.split(/(?<=[/\\])/)) if (part) into.append(element('span', 'name', part));
      }
    }
    return put(into, {text: '', more: shown.more});
  }

  // The list's column names, which a narrow screen shows in each line (index.html's).
  const columnLabel = (column) =>
    document.querySelectorAll('#clients thead th')[column].textContent;

  // A cell of the list, with its column's name for a narrow screen.
  function cell(column, className, content) {
    const made = element('td', className, content);
    made.dataset.label = columnLabel(column);
    made.setAttribute('role', 'cell');
    return made;
  }

  // The line of client `index` in the list; choosing it shows that client's answer. Its
  // problems are named, not only counted.
  function addRow(list, index) {
    const {row, problems} = list.kept[index].shown;
    const line = element('tr');
    line.setAttribute('role', 'row');
    const choose = putPlace(element('button'), row.place);
    choose.type = 'button';
    choose.addEventListener('click', () => {
      for (const other of byId('client-rows').children) other.removeAttribute('aria-current');
      line.setAttribute('aria-current', 'true');
      showAnswer(list.kept[index], {digests: false, heads: 0});
      arrived(list.kept[index].shown.announcement, 'release-heading');
    });
    const place = element('th');
    place.scope = 'row';
    place.setAttribute('role', 'rowheader');
    place.append(choose);
    const problemsCell = cell(4, 'problems-mark');
    if (row.problems) {
      const named = element('ul', 'row-problems');
      named.append(...problems.map((problem) => put(element('li'), problem)));
      problemsCell.append(element('span', 'problem-count', row.problems), named);
    }
    line.append(place, cell(1, '', row.release), cell(2, '', row.protocol),
      cell(3, '', row.built), problemsCell);
    if (index === 0) line.setAttribute('aria-current', 'true');
    byId('client-rows').append(line);
  }

  // The lines of an archive's own problems, after its clients': its place and each problem.
  function addArchiveRows({place, problems}) {
    for (const problem of problems) {
      const line = element('tr');
      line.setAttribute('role', 'row');
      const where = element('th', '', place);
      where.scope = 'row';
      where.setAttribute('role', 'rowheader');
      const what = element('td', 'archive-problem', problem);
      what.setAttribute('role', 'cell');
      what.colSpan = 4;
      line.append(where, what);
      byId('client-rows').append(line);
    }
  }

  // A server's configuration, read by the catalogue module (loaded only now) and held against
  // each client from now on by the main module; the clients last given are read again.
  async function giveServer(file) {
    const {module, page} = await started;
    await moduleSteps();
    const read = await readFile({path: file.name, file: () => Promise.resolve(file)},
      module._l2bi_max_server_file_size());
    let inForce = false;
    if (!read.bytes) {
      callPage(module, page, ['refuse_server', file.name, read.reason, 0]);
    } else {
      const reader = await loadModule('l2bi_catalogue.js', 'createL2biCatalogue');
      const bytes = l2biLibraries.copyIn(reader, read.bytes);
      const reading = bytes === 0 ? 0 : reader._l2bi_read_server(bytes, read.bytes.length);
      reader._free(bytes);
      const problem = reading === 0 ? text(module, module._l2bi_no_memory()) :
        text(reader, reader._l2bi_server_problem(reading));
      if (problem !== '') {
        if (reading !== 0) reader._l2bi_free_server_reading(reading);
        showError(problem);
        return;
      }
      const fault = text(reader, reader._l2bi_server_fault(reading));
      if (fault !== '') {
        callPage(module, page, ['refuse_server', file.name, 0, fault]);
      } else {
        const count = reader._l2bi_server_numbers_count(reading);
        const at = reader._l2bi_server_numbers(reading);
        inForce = callPage(module, page, ['set_server', file.name,
          {bytes: reader.HEAPU8.slice(at, at + count * 4), count},
          text(reader, reader._l2bi_server_setting(reading))]) === 1;
      }
      reader._l2bi_free_server_reading(reading);
    }
    const note = byId('server-note');
    note.textContent = text(module, module._l2bi_server_text(page));
    note.classList.toggle('error', !inForce);
    if (lastClients) await handOver(lastClients);
  }

  // The releases of the numbers typed in the number box, as the main module words them.
  async function answerProtocols() {
    const {module, page} = await started;
    await moduleSteps();
    const typed = l2biLibraries.cString(module, byId('protocol-numbers').value);
    const made = text(module, module._l2bi_answer_protocols(page, typed));
    module._free(typed);
    const status = byId('protocol-status');
    // Not an object only when the tab ran out of memory: that sentence is shown instead.
    const shown = made.startsWith('{') ? JSON.parse(made) : {error: made, announcement: '', answers: []};
    status.textContent = shown.error || shown.announcement;
    status.classList.toggle('error', shown.error !== '');
    byId('protocol-numbers').setAttribute('aria-invalid', String(shown.error !== ''));
    byId('protocol-answers').replaceChildren(...shown.answers.map((answer) => {
      const block = element('article', 'protocol-answer');
      const releases = element('ul', 'candidates');
      releases.append(...answer.releases.map((release) => {
        const item = element('li');
        item.append(element('span', 'candidate-title', release.title),
          element('span', 'reason', release.protocols), element('span', 'reason', release.window),
          ...release.basis.map((basis) => element('span', 'basis', basis)), sources(release));
        return item;
      }));
      const steps = element('ul', 'next-steps');
      steps.append(...answer.nextSteps.map((step) => element('li', '', step)));
      block.append(element('h3', '', answer.sentence), releases, steps);
      return block;
    }));
  }

  function download() {
    if (!current || !current.infoTxt) return;
    const url = URL.createObjectURL(new Blob([current.infoTxt], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'info.txt';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // The clipboard API where the page may use it; else the older copy of a selection, which
  // also works from a page opened from disk. Either way the whole text, which the page shows
  // cut when it is long. True when it was copied.
  async function copy(bytes) {
    const copied = decoder.decode(bytes);
    try {
      await navigator.clipboard.writeText(copied);
      return true;
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = copied;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      const done = document.execCommand('copy');
      area.remove();
      return done;
    }
  }

  async function copyOne(what, note) {
    const bytes = current && current[what];
    if (!bytes) return;
    const {module} = await started;
    const done = await copy(bytes);
    byId('action-note').textContent = text(module, module._l2bi_copy_note(done ? note : 2));
  }

  async function copyAll() {
    const list = shownList;
    if (!list) return;
    const {module} = await started;
    const lines = [];
    for (const kept of list.kept) lines.push(kept.json, encoder.encode('\n'));
    const all = new Uint8Array(lines.reduce((sum, part) => sum + part.length, 0));
    lines.reduce((at, part) => (all.set(part, at), at + part.length), 0);
    const done = await copy(all);
    byId('list-note').textContent = done ?
      text(module, module._l2bi_choice_lines_copied(list.choice, list.kept.length)) :
      text(module, module._l2bi_copy_note(2));
  }

  async function fail(error) {
    try {
      const {module, page} = await started;
      showError(text(module, module._l2bi_page_failure(page, String(error))));
    } catch (notStarted) {
      byId('no-wasm').hidden = false;
    }
  }

  // While the file dialog is open, the archive's worker gets ready, in case an archive is given.
  byId('pick-files').addEventListener('click', () => {
    prepareArchives();
    byId('files').click();
  });
  byId('pick-folder').addEventListener('click', () => {
    prepareArchives();
    byId('folder').click();
  });
  for (const id of ['files', 'folder']) {
    const input = byId(id);
    input.addEventListener('change', () => {
      if (input.files.length > 0) handOver(entriesFromFileList(input.files)).catch(fail);
      input.value = '';
    });
    input.addEventListener('cancel', () => prepareArchives(false));
  }
  byId('pick-server').addEventListener('click', () => byId('server-file').click());
  byId('server-file').addEventListener('change', () => {
    const input = byId('server-file');
    if (input.files.length > 0) giveServer(input.files[0]).catch(fail);
    input.value = '';
  });
  byId('protocol-form').addEventListener('submit', (event) => {
    event.preventDefault();
    answerProtocols().catch(fail);
  });
  byId('download').addEventListener('click', download);
  byId('copy-json').addEventListener('click', () => copyOne('json', 0).catch(fail));
  byId('copy-entry').addEventListener('click', () => copyOne('entry', 1).catch(fail));
  byId('copy-all').addEventListener('click', () => copyAll().catch(fail));
  byId('stop-archive').addEventListener('click', stopArchive);

  // Files dropped anywhere on the page count; the browser must not open them instead.
  const dropZone = byId('drop');
  document.addEventListener('dragenter', () => prepareArchives());
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    dropZone.classList.add('active');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) dropZone.classList.remove('active');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    dropZone.classList.remove('active');
    const items = Array.from(event.dataTransfer.items || []);
    const hasEntries = items.some((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    const entries = hasEntries ? entriesFromDrop(items) :
      Promise.resolve(entriesFromFileList(event.dataTransfer.files));
    entries.then(handOver).catch(fail);
  });
})();
