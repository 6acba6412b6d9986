// The page's script: it finds the two library files among what was dropped or picked, moves
// their bytes into the WebAssembly scan, and shows what the scan returns. Every fact, every
// problem and every byte of info.txt comes from the C++ code.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const dropZone = byId('drop');
  const statusLine = byId('status');
  let current = null;  // the scan shown: {json, infoTxt}
  let handovers = 0;   // the latest handover wins when files arrive while one is read

  const scanner = createL2bi().catch((error) => {
    showStatus('This browser could not start the page\'s WebAssembly: ' + error, true);
    throw error;
  });

  function showStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', Boolean(isError));
  }

  function folderOf(path) {
    const slash = path.lastIndexOf('/');
    return slash < 0 ? '' : path.slice(0, slash);
  }

  // Dropped or picked entries: {name, path, file()} where file() resolves to the File.
  function entriesFromFileList(list) {
    return Array.from(list, (file) => ({
      name: file.name,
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
          name: entry.name,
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

  // The client's libraries among the entries: Engine.dll and, beside it, Core.dll, both
  // matched without regard to case as file systems may keep them.
  function findClient(entries) {
    const engines = entries.filter((entry) => entry.name.toLowerCase() === 'engine.dll');
    if (engines.length === 0) {
      return {error: 'No Engine.dll among the ' + entries.length +
        (entries.length === 1 ? ' file' : ' files') +
        ' given: drop the client\'s Engine.dll and Core.dll, or its system folder.'};
    }
    if (engines.length > 1) {
      return {error: engines.length + ' files named Engine.dll were given (' +
        engines.map((entry) => entry.path).join(', ') +
        '): drop the files or the system folder of one client at a time.'};
    }
    const engine = engines[0];
    const folder = folderOf(engine.path);
    const core = entries.find((entry) => entry.name.toLowerCase() === 'core.dll' &&
      folderOf(entry.path) === folder);
    return {folder, engine, core};
  }

  // The entry's bytes copied into the module's memory: {pointer, size, readError}.
  async function readInto(module, entry, limit) {
    let file;
    try {
      file = await entry.file();
    } catch (error) {
      return {pointer: 0, size: 0, readError: 'could not be read: ' + error.message};
    }
    if (file.size > limit) {
      return {pointer: 0, size: 0, readError: 'is ' + file.size.toLocaleString('en') +
        ' bytes, more than the ' + (limit / 1048576) + ' MiB any client library takes, ' +
        'so it was not read'};
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return {pointer: 0, size: 0, readError: 'could not be read: ' + error.message};
    }
    const pointer = module._malloc(Math.max(bytes.length, 1));
    if (pointer === 0) {
      return {pointer: 0, size: 0, readError: 'does not fit in this tab\'s memory'};
    }
    module.HEAPU8.set(bytes, pointer);
    return {pointer, size: bytes.length, readError: ''};
  }

  async function handOver(entries) {
    const handover = ++handovers;
    performance.clearMarks('l2bi-handover');
    performance.clearMeasures('l2bi-result');
    performance.mark('l2bi-handover');
    const client = findClient(entries);
    if (client.error) {
      byId('result').hidden = true;
      current = null;
      showStatus(client.error, true);
      return;
    }
    showStatus('Reading ' + client.engine.path + (client.core ? ' and ' + client.core.path : '') + '…');
    const module = await scanner;
    const limit = module._l2bi_max_library_file_size();
    const engine = await readInto(module, client.engine, limit);
    const core = client.core ? await readInto(module, client.core, limit) : null;
    try {
      if (handover !== handovers) return;
      const result = module.ccall('l2bi_scan', 'number',
        ['string', 'string', 'string', 'number', 'number', 'string',
         'string', 'string', 'number', 'number', 'string'],
        [client.folder, client.engine.name, client.engine.path, engine.pointer, engine.size,
         engine.readError,
         client.core ? client.core.name : null, client.core ? client.core.path : null,
         core ? core.pointer : 0, core ? core.size : 0, core ? core.readError : '']);
      const json = module.UTF8ToString(module._l2bi_result_json(result));
      const infoPointer = module._l2bi_result_info_txt(result);
      const infoTxt = infoPointer === 0 ? null :
        module.HEAPU8.slice(infoPointer, infoPointer + module._l2bi_result_info_txt_size(result));
      module._l2bi_free_result(result);
      show(json, infoTxt);
      performance.measure('l2bi-result', 'l2bi-handover');
    } finally {
      module._free(engine.pointer);
      if (core) module._free(core.pointer);
    }
  }

  function setFact(id, text, absentText) {
    const element = byId(id);
    element.textContent = text === null ? absentText : text;
    element.classList.toggle('absent', text === null);
  }

  function show(json, infoTxt) {
    const facts = JSON.parse(json);
    current = {json, infoTxt};
    const version = byId('version');
    version.textContent = facts.protocolVersion === null ? 'none' : String(facts.protocolVersion);
    version.classList.toggle('none', facts.protocolVersion === null);
    setFact('protocol-text', facts.protocolText === null ? null :
      facts.protocolText === '' ? null : '“' + facts.protocolText + '”',
      facts.protocolText === null ? 'not read' : 'not found');
    setFact('build-date', facts.buildDate === null ? null :
      facts.buildDate + ' (time stamp ' + facts.buildTimestamp + ')', 'not read');
    setFact('build-path', facts.buildPath, 'none found');
    byId('files-read').textContent = facts.engine + (facts.core ? ', ' + facts.core : '');
    const problems = byId('problems');
    problems.replaceChildren();
    for (const problem of facts.problems) {
      const item = document.createElement('li');
      item.textContent = problem;
      problems.append(item);
    }
    if (facts.problems.length === 0) {
      const item = document.createElement('li');
      item.className = 'none';
      item.textContent = 'None: every fact was read.';
      problems.append(item);
    }
    byId('download').disabled = infoTxt === null;
    byId('action-note').textContent = infoTxt === null ?
      'l2buildinfo.exe would write no info.txt for this client.' : '';
    byId('json').textContent = json;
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
  // also works from a page opened from disk.
  async function copyJson() {
    if (!current) return;
    const note = byId('action-note');
    try {
      await navigator.clipboard.writeText(current.json);
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = current.json;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      const copied = document.execCommand('copy');
      area.remove();
      if (!copied) {
        note.textContent = 'The browser refused to copy: select the JSON line below instead.';
        byId('json').parentElement.open = true;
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
