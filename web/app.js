// The page's script: it hands the paths of what was dropped or picked to the WebAssembly
// code, which chooses the client's two libraries and the files whose first bytes tell their
// cipher; moves the libraries' bytes into the scan, their SHA-256 digests (the browser's Web
// Crypto takes them) and those first bytes after them; and shows what the scan returns.
// Every fact, the release from the built-in catalogue, every problem, every byte of info.txt
// and of the JSON line comes from the C++ code, which also cuts long texts for showing.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const dropZone = byId('drop');
  const statusLine = byId('status');
  let current = null;  // the scan shown: {json, infoTxt}, each bytes or null
  let handovers = 0;   // the latest handover wins when files arrive while one is read

  const scanner = createL2bi().catch((error) => {
    showStatus('This browser could not start the page\'s WebAssembly: ' + error, true);
    throw error;
  });

  function showStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', Boolean(isError));
  }

  // Dropped or picked entries: {path, file()} where file() resolves to the File.
  function entriesFromFileList(list) {
    return Array.from(list, (file) => ({
      path: file.webkitRelativePath || file.name,
      file: () => Promise.resolve(file),
    }));
  }

  // A dropped folder is walked for names only; a File is asked for just the two it needs.
  async function entriesFromDrop(items) {
    const roots = [];
    for (const item of items) {
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry) roots.push(entry);
    }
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

  // What the page says when the module's memory cannot hold even an answer; every other
  // problem is the C++ code's own sentence.
  const noMemory = 'This tab ran out of memory: a web page has far less memory than a program ' +
    'has. l2buildinfo-scan reads the same files without that limit.';
  const encoder = new TextEncoder();

  // The client among the entries, as the C++ code chooses it by the scanner's rules:
  // {choice, engine, core, heads} with the chosen entries (core null when there is none) and
  // the entries whose first bytes tell the file cipher, or {error}. The choice goes back to
  // the module with l2bi_free_choice once scanned.
  function chooseClient(module, entries) {
    const paths = entries.map((entry) => encoder.encode(entry.path));
    const size = paths.reduce((sum, path) => sum + path.length + 1, 0);
    const pointer = module._malloc(Math.max(size, 1));
    if (pointer === 0) return {error: noMemory};
    let at = pointer;
    for (const path of paths) {
      module.HEAPU8.set(path, at);
      module.HEAPU8[at + path.length] = 0;
      at += path.length + 1;
    }
    const choice = module._l2bi_choose_client(pointer, size);
    module._free(pointer);
    if (choice === 0) return {error: noMemory};
    const error = module.UTF8ToString(module._l2bi_choice_error(choice));
    if (error !== '') {
      module._l2bi_free_choice(choice);
      return {error};
    }
    const core = module._l2bi_choice_core(choice);
    const heads = [];
    const headCount = module._l2bi_choice_head_count(choice);
    for (let i = 0; i < headCount; ++i) heads.push(entries[module._l2bi_choice_head(choice, i)]);
    return {choice, engine: entries[module._l2bi_choice_engine(choice)],
      core: core < 0 ? null : entries[core], heads};
  }

  // `text` as zero-terminated UTF-8 in the module's memory, or 0 for no text.
  function cString(module, text) {
    if (!text) return 0;
    const bytes = encoder.encode(text);
    const pointer = module._malloc(bytes.length + 1);
    if (pointer === 0) return 0;
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }

  // The entry's whole file: {bytes, readError}, bytes null when it was not read.
  async function readLibrary(entry, limit) {
    let file;
    try {
      file = await entry.file();
    } catch (error) {
      return {bytes: null, readError: 'could not be read: ' + error.message};
    }
    if (file.size > limit) {
      return {bytes: null, readError: 'is ' + file.size.toLocaleString('en') +
        ' bytes, more than the ' + (limit / 1048576) + ' MiB any client library takes, ' +
        'so it was not read'};
    }
    try {
      return {bytes: new Uint8Array(await file.arrayBuffer()), readError: ''};
    } catch (error) {
      return {bytes: null, readError: 'could not be read: ' + error.message};
    }
  }

  // The library's bytes copied into the module's memory: {pointer, size, readError}. The
  // scan frees the copy itself; the bytes stay for the digest.
  function intoModule(module, library) {
    if (!library.bytes) return {pointer: 0, size: 0, readError: library.readError};
    const pointer = module._malloc(Math.max(library.bytes.length, 1));
    if (pointer === 0) {
      return {pointer: 0, size: 0, readError: 'does not fit in this tab\'s memory'};
    }
    module.HEAPU8.set(library.bytes, pointer);
    return {pointer, size: library.bytes.length, readError: ''};
  }

  // The SHA-256 of each library read, as 64 hex digits (null for one not read), from the
  // browser's own Web Crypto. A page served over plain http from another machine has none.
  async function digests(engine, core) {
    const subtle = window.crypto.subtle;
    const hex = async (library) => {
      if (!library || !library.bytes) return null;
      try {
        const digest = new Uint8Array(await subtle.digest('SHA-256', library.bytes));
        return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
      } catch (error) {
        return null;
      }
    };
    const [engineHex, coreHex] = await Promise.all([hex(engine), hex(core)]);
    return {engine: engineHex, core: coreHex};
  }

  // The first `size` bytes of each entry, each after a byte that gives its length, as
  // l2bi_count_file_heads takes them. Only those bytes are read of each file; one that cannot
  // be read gives none, as nothing in it can be counted.
  async function readHeads(entries, size) {
    const heads = await Promise.all(entries.map(async (entry) => {
      try {
        const file = await entry.file();
        return new Uint8Array(await file.slice(0, size).arrayBuffer());
      } catch (error) {
        return new Uint8Array(0);
      }
    }));
    const packed = new Uint8Array(heads.reduce((sum, head) => sum + 1 + head.length, 0));
    let at = 0;
    for (const head of heads) {
      packed[at] = head.length;
      packed.set(head, at + 1);
      at += 1 + head.length;
    }
    return packed;
  }

  // A copy of `size` bytes of the module's memory at `pointer`; null for a null pointer.
  function bytesAt(module, pointer, size) {
    return pointer === 0 ? null : module.HEAPU8.slice(pointer, pointer + size);
  }

  function showError(text) {
    byId('result').hidden = true;
    current = null;
    showStatus(text, true);
  }

  // The results made from what the steps have added so far (`complete`: all of it, and the
  // JSON line is made too): {shown, problem, json, infoTxt}, shown null when not even that
  // could be made.
  function makeResults(module, result, complete) {
    module._l2bi_make_results(result, complete ? 1 : 0);
    const shown = module.UTF8ToString(module._l2bi_result_shown(result));
    return {
      shown: shown === '' ? null : JSON.parse(shown),
      problem: module.UTF8ToString(module._l2bi_result_problem(result)),
      json: bytesAt(module, module._l2bi_result_json(result), module._l2bi_result_json_size(result)),
      infoTxt: bytesAt(module, module._l2bi_result_info_txt(result),
        module._l2bi_result_info_txt_size(result)),
    };
  }

  // After the browser has had the chance to paint what is shown (a hidden tab paints nothing
  // and runs no animation frames, hence the timer too).
  function painted() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 0));
      setTimeout(resolve, 50);
    });
  }

  // Reads the chosen client and shows it: the release and the facts of its libraries as soon
  // as they are scanned; then their SHA-256 digests and the file cipher of the system folder,
  // which take the tab about as long again (the digests copy every byte once more, and each
  // file's head is a read of its own for the browser).
  async function handOver(entries) {
    const handover = ++handovers;
    performance.clearMarks('l2bi-handover');
    performance.clearMeasures('l2bi-result');
    performance.clearMeasures('l2bi-complete');
    performance.mark('l2bi-handover');
    const module = await scanner;
    const client = chooseClient(module, entries);
    if (client.error) {
      if (handover === handovers) showError(client.error);
      return;
    }
    let result = 0;
    try {
      showStatus('Reading ' + client.engine.path + (client.core ? ' and ' + client.core.path : '') + '…');
      const limit = module._l2bi_max_library_file_size();
      const [engineFile, coreFile] = await Promise.all([readLibrary(client.engine, limit),
        client.core ? readLibrary(client.core, limit) : null]);
      if (handover !== handovers) return;
      const engine = intoModule(module, engineFile);
      const core = coreFile ? intoModule(module, coreFile) : null;
      const engineError = cString(module, engine.readError);
      const coreError = cString(module, core ? core.readError : '');
      if ((engine.readError && !engineError) || (core && core.readError && !coreError)) {
        for (const pointer of [engine.pointer, core ? core.pointer : 0, engineError, coreError]) {
          module._free(pointer);
        }
        showError(noMemory);
        return;
      }
      // The scan frees the two buffers of bytes itself, as soon as it has read them.
      result = module._l2bi_scan(client.choice, engine.pointer, engine.size, engineError,
        core ? core.pointer : 0, core ? core.size : 0, coreError);
      module._free(engineError);
      module._free(coreError);
      if (result === 0) {
        showError(noMemory);
        return;
      }
      const pending = {digests: Boolean(window.crypto && window.crypto.subtle), heads: client.heads.length};
      const isComplete = () => !pending.digests && pending.heads === 0;
      let now = makeResults(module, result, isComplete());
      if (now.shown === null) {
        showError(now.problem);
        return;
      }
      show(now, pending);
      performance.measure('l2bi-result', 'l2bi-handover');
      if (!isComplete()) {
        await painted();
        if (handover !== handovers) return;
        // The heads first, so that the browser reads them while the digests' copies keep the
        // tab busy.
        const heads = pending.heads > 0 ?
          readHeads(client.heads, module._l2bi_file_head_size()) : Promise.resolve(null);
        if (pending.digests) {
          const hashed = await digests(engineFile, coreFile);
          engineFile.bytes = null;
          if (coreFile) coreFile.bytes = null;
          if (handover !== handovers) return;
          const engineHex = cString(module, hashed.engine);
          const coreHex = cString(module, hashed.core);
          module._l2bi_set_digests(result, 1, engineHex, coreHex);
          module._free(engineHex);
          module._free(coreHex);
          pending.digests = false;
          if (!isComplete()) show(makeResults(module, result, false), pending);
        }
        const packed = await heads;
        if (handover !== handovers) return;
        if (packed) {
          const pointer = module._malloc(Math.max(packed.length, 1));
          if (pointer === 0) {
            showError(noMemory);
            return;
          }
          module.HEAPU8.set(packed, pointer);
          module._l2bi_count_file_heads(result, pointer, packed.length);
          module._free(pointer);
          pending.heads = 0;
        }
        now = makeResults(module, result, true);
        if (now.shown === null) {
          showError(now.problem);
          return;
        }
        show(now, pending);
      }
      performance.measure('l2bi-complete', 'l2bi-handover');
    } finally {
      if (result !== 0) module._l2bi_free_result(result);
      module._l2bi_free_choice(client.choice);
    }
  }

  // A text of the shown facts: the C++ code cuts long ones to their first few hundred
  // characters and gives their full length, which the page adds after them.
  function cutNote(characters) {
    const note = document.createElement('span');
    note.className = 'cut';
    note.textContent = ' (' + characters.toLocaleString('en') + ' characters in all)';
    return note;
  }

  function setText(element, text, characters, before = '', after = '') {
    element.replaceChildren(before + text + (characters ? '…' : '') + after);
    if (characters) element.append(cutNote(characters));
  }

  function setFact(id, text, characters, absentText, before, after) {
    const element = byId(id);
    if (text === null) element.textContent = absentText;
    else setText(element, text, characters, before, after);
    element.classList.toggle('absent', text === null);
  }

  // A row of the facts shown only when `shown` is true (the <dd> and the <dt> before it).
  function showRow(id, shown) {
    const value = byId(id);
    value.hidden = !shown;
    value.previousElementSibling.hidden = !shown;
  }

  const dot = ' · ';

  // "Main · Gracia Epilogue (NA, RU)", as the scanner writes a release.
  function releaseName(release) {
    return release.line + dot + release.name +
      (release.regions.length > 0 ? ' (' + release.regions.join(', ') + ')' : '');
  }

  // Where a release's facts come from, as a list a person may open.
  function sourcesOf(release) {
    const details = document.createElement('details');
    details.className = 'sources';
    const summary = document.createElement('summary');
    summary.textContent = release.sources.length === 1 ? '1 source' :
      release.sources.length + ' sources';
    const list = document.createElement('ul');
    for (const source of release.sources) {
      const item = document.createElement('li');
      item.textContent = source;
      list.append(item);
    }
    details.append(summary, list);
    return details;
  }

  // What people ask first: which release this is. One release by name with its confidence;
  // several, or none, by what the catalogue could and could not tell, with the candidates
  // best fit first.
  const verdictTitles = {
    ambiguous: 'Could not be told apart',
    dateFitsNone: 'The build date fits none of the releases',
    exact: 'Listed for several releases',
    unknownNumber: 'Not in the catalogue',
    noVersion: 'Not known',
  };

  function showRelease(release, candidates) {
    const one = release.verdict === 'one' || (release.verdict === 'exact' && candidates.length === 1);
    const name = byId('release-name');
    name.textContent = one ? releaseName(candidates[0]) : verdictTitles[release.verdict];
    name.classList.toggle('unknown', !one);
    byId('release-detail').textContent = one ?
      candidates[0].confidence + ' confidence' + dot + release.sentence : release.sentence;
    byId('release-sources').replaceChildren(...(one ? [sourcesOf(candidates[0])] : []));
    const list = byId('candidates');
    list.replaceChildren();
    if (one) return;
    for (const candidate of candidates) {
      const item = document.createElement('li');
      const title = document.createElement('span');
      title.textContent = releaseName(candidate) + dot + candidate.confidence +
        (candidate.match === 'sha256' ? dot + 'SHA-256 match' : '');
      item.append(title, sourcesOf(candidate));
      list.append(item);
    }
  }

  // "413 × 212 files", for each cipher number that occurs; null for none.
  function cipherText(ciphers, pendingHeads) {
    if (pendingHeads > 0) {
      return 'reading the first bytes of ' + pendingHeads.toLocaleString('en') +
        (pendingHeads === 1 ? ' file…' : ' files…');
    }
    const counts = Object.entries(ciphers).map(([number, count]) =>
      number + ' × ' + count.toLocaleString('en') + (count === 1 ? ' file' : ' files'));
    return counts.length > 0 ? counts.join(', ') : null;
  }

  // A library's own facts: its debug record, its version strings and its SHA-256.
  function showLibrary(prefix, library, debugDate, cut, withHashes, hashing) {
    showRow(prefix + '-pdb', library !== null);
    showRow(prefix + '-version', library !== null);
    showRow(prefix + '-sha256', library !== null);
    if (library === null) return;
    const cuts = cut || {};
    const pdb = byId(prefix + '-pdb');
    if (library.pdbPath === null && debugDate === null) {
      setFact(prefix + '-pdb', null, 0, 'none');
    } else {
      setFact(prefix + '-pdb', library.pdbPath === null ? 'no path' : library.pdbPath, cuts.pdbPath, '');
      if (debugDate !== null) pdb.append(' (debug entry ' + debugDate + ')');
    }
    const version = byId(prefix + '-version');
    version.replaceChildren();
    for (const [key, label] of [['fileVersion', 'FileVersion'], ['productVersion', 'ProductVersion'],
      ['productName', 'ProductName']]) {
      if (library[key] === null) continue;
      if (version.childNodes.length > 0) version.append(dot);
      const part = document.createElement('span');
      setText(part, library[key], cuts[key], label + ' ');
      version.append(part);
    }
    if (version.childNodes.length === 0) version.textContent = 'none';
    version.classList.toggle('absent', version.childNodes.length === 1 && version.textContent === 'none');
    setFact(prefix + '-sha256', withHashes ? library.sha256 : null, 0, hashing ? 'taking…' :
      withHashes ? 'not read' : 'not taken: this browser gives the page no Web Crypto here');
  }

  // `now` is the result as the C++ code made it for showing, with the whole JSON line and
  // info.txt as bytes (null where there are none, and the JSON line until the result is
  // complete); `pending` says what is still on its way: the digests, and the count of the
  // files whose first bytes are being read.
  function show(now, pending) {
    const {shown, problem, json, infoTxt} = now;
    const {facts, cut} = shown;
    current = {json, infoTxt};
    showRelease(shown.release, facts.releases);
    const version = byId('version');
    version.textContent = facts.protocolVersion === null ? 'none' : String(facts.protocolVersion);
    version.classList.toggle('none', facts.protocolVersion === null);
    setFact('protocol-text', facts.protocolText || null, cut.protocolText,
      facts.protocolText === null ? 'not read' : 'not found', '“', '”');
    setFact('build-date', facts.buildDate === null ? null :
      facts.buildDate + ' (time stamp ' + facts.buildTimestamp + ')', 0, 'not read');
    setFact('build-path', facts.buildPath, cut.buildPath, 'none found');
    showRow('folder-claim', shown.folderClaim !== null);
    if (shown.folderClaim !== null) byId('folder-claim').textContent = shown.folderClaim;
    setFact('file-cipher', cipherText(facts.fileCiphers, pending.heads), 0,
      'none of the files given is marked');
    const files = byId('files-read');
    setText(files, facts.engine, cut.engine);
    if (facts.core !== null) {
      files.append(', ');
      const core = document.createElement('span');
      setText(core, facts.core, cut.core);
      files.append(core);
    }
    const libraryCuts = cut.libraries || {};
    const withHashes = [facts.libraries.engine, facts.libraries.core].some(
      (library) => library !== null && 'sha256' in library);
    for (const name of ['engine', 'core']) {
      showLibrary(name, facts.libraries[name], shown.debugDates[name], libraryCuts[name], withHashes,
        pending.digests);
    }
    const problems = byId('problems');
    problems.replaceChildren();
    facts.problems.forEach((text, index) => {
      const item = document.createElement('li');
      setText(item, text, cut.problems && cut.problems[index]);
      problems.append(item);
    });
    if (facts.problems.length === 0) {
      const item = document.createElement('li');
      item.className = 'none';
      item.textContent = 'None: every fact was read.';
      problems.append(item);
    }
    byId('download').disabled = infoTxt === null;
    byId('copy-json').disabled = current.json === null;
    byId('action-note').textContent = problem !== '' ? problem : infoTxt === null ?
      'l2buildinfo.exe would write no info.txt for this client.' : '';
    const details = byId('json').parentElement;
    details.hidden = shown.jsonLine === null;
    if (!details.hidden) setText(byId('json'), shown.jsonLine, cut.jsonLine);
    // Busy, for assistive technology, while facts are still on their way.
    byId('result').setAttribute('aria-busy', String(pending.digests || pending.heads > 0));
    byId('result').hidden = false;
    showStatus('');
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
  // also works from a page opened from disk. Either way the whole line, which the page
  // shows cut when it is long.
  async function copyJson() {
    if (!current || !current.json) return;
    const note = byId('action-note');
    const line = new TextDecoder().decode(current.json);
    try {
      await navigator.clipboard.writeText(line);
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = line;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      const copied = document.execCommand('copy');
      area.remove();
      if (!copied) {
        note.textContent = 'The browser refused to copy the JSON line.';
        return;
      }
    }
    note.textContent = 'JSON copied.';
  }

  function fail(error) {
    showStatus('Something went wrong reading the files: ' + error, true);
  }

  byId('pick-files').addEventListener('click', () => byId('files').click());
  byId('pick-folder').addEventListener('click', () => byId('folder').click());
  for (const id of ['files', 'folder']) {
    const input = byId(id);
    input.addEventListener('change', () => {
      if (input.files.length > 0) handOver(entriesFromFileList(input.files)).catch(fail);
      input.value = '';
    });
  }
  byId('download').addEventListener('click', download);
  byId('copy-json').addEventListener('click', () => copyJson().catch(fail));

  // Files dropped anywhere on the page count; the browser must not open them instead.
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
