// The page's script as it opens: it starts the main module (l2bi.js) compiling and wires the
// page's controls. What reads the files given and shows their answer is in scripts of its own,
// loaded as soon as a person reaches for files (a click on a picker, a drag over the page) or
// gives something, so that the first load carries only this one:
//   module_calls.js    the modules' entry points as calls a script makes (l2biModuleCalls)
//   page_calls.js      every call into the WebAssembly modules (l2biPage.calls)
//   given_files.js     the entries given and the reading of their bytes (l2biPage.files)
//   hand_over.js       what was given read in turn, one client or a list (l2biPage.handOver)
//   client_reading.js  one client read and answered, given as files or in an archive
//                      (l2biPage.clients)
//   answer_view.js     the status line and one client's answer (l2biPage.view)
//   list_view.js       the lines of a list of clients (l2biPage.list)
//   page_settings.js   a catalogue or a server put in force, numbers looked up
//                      (l2biPage.settings)
//   copying.js         info.txt, JSON and catalogue entry downloaded or copied (l2biPage.copying)
// Each is a classic script that adds its part to l2biPage: a page opened from disk may load
// no module script. Every sentence on the page but the fixed labels of index.html comes from
// the C++ code, as does every byte of info.txt, of the JSON line and of the catalogue entry;
// these scripts only move bytes and place texts.
'use strict';

self.l2biPage = (() => {
  const byId = (id) => document.getElementById(id);

  // The main module, compiling from the moment the page opens.
  const module = createL2bi();
  module.catch(() => {
    byId('no-wasm').hidden = false;
  });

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

  // What words a failure and shows it, and the rest, each a script that only defines functions,
  // so that they may run in any order; with them what the page and its workers both ask of the
  // main module (library_reading.js), which a hand-over would otherwise ask for only after.
  const kWording = ['module_calls.js', 'page_calls.js', 'answer_view.js'];
  const kRest = ['given_files.js', 'hand_over.js', 'client_reading.js', 'library_reading.js',
    'list_view.js', 'page_settings.js', 'copying.js'];
  const loaded = () => Promise.all([...kWording, ...kRest].map(loadScript));

  // An archive still being read (archive_files.js, once loaded) stops.
  const stopArchive = () => {
    if (self.l2biArchives) self.l2biArchives.stop();
  };

  // The archive's worker made, and its module compiling, ahead of need (l2biArchives.prepare);
  // `holds` false lets one so made go again. The page's other scripts load meanwhile too.
  const prepare = (holds = true) => {
    loaded().catch(() => {});
    if (holds) {
      loadScript('archive_files.js').then(() => self.l2biArchives.prepare()).catch(() => {});
    } else if (self.l2biArchives) {
      self.l2biArchives.release();
    }
  };

  async function fail(error) {
    try {
      await Promise.all(kWording.map(loadScript));
      self.l2biPage.view.showError(await self.l2biPage.calls.failure(error));
    } catch (notStarted) {
      byId('no-wasm').hidden = false;
    }
  }

  // Files given, as entries (given_files.js) made once the scripts are loaded; the time they
  // were given is when the hand-over is timed from.
  function give(entries) {
    const given = performance.now();
    loaded().then(entries).then((made) => self.l2biPage.handOver(made, given)).catch(fail);
  }

  // While the file dialog is open, the archive's worker gets ready, in case an archive is given.
  byId('pick-files').addEventListener('click', () => {
    prepare();
    byId('files').click();
  });
  byId('pick-folder').addEventListener('click', () => {
    prepare();
    byId('folder').click();
  });
  for (const id of ['files', 'folder']) {
    const input = byId(id);
    input.addEventListener('change', () => {
      // Taken now: the input's list is emptied below.
      const files = Array.from(input.files);
      if (files.length > 0) give(() => self.l2biPage.files.fromFileList(files));
      input.value = '';
    });
    input.addEventListener('cancel', () => prepare(false));
  }
  byId('pick-server').addEventListener('click', () => {
    loaded().catch(() => {});
    byId('server-file').click();
  });
  byId('server-file').addEventListener('change', () => {
    const input = byId('server-file');
    const file = input.files[0];
    if (file) loaded().then(() => self.l2biPage.settings.giveServer(file)).catch(fail);
    input.value = '';
  });
  byId('protocol-form').addEventListener('submit', (event) => {
    event.preventDefault();
    loaded().then(() => self.l2biPage.settings.answerProtocols()).catch(fail);
  });
  // The buttons below act on an answer or a list shown, so their scripts are loaded by then.
  const copying = () => self.l2biPage.copying;
  byId('download').addEventListener('click', () => copying().download());
  byId('copy-json').addEventListener('click', () => copying().copyOne('json', 0).catch(fail));
  byId('copy-entry').addEventListener('click', () => copying().copyOne('entry', 1).catch(fail));
  byId('copy-all').addEventListener('click', () => copying().copyAll().catch(fail));
  byId('stop-archive').addEventListener('click', stopArchive);

  // Files dropped anywhere on the page count; the browser must not open them instead.
  const dropZone = byId('drop');
  document.addEventListener('dragenter', () => prepare());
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
    // What was dropped can be asked for only while the event is handled.
    const roots = Array.from(event.dataTransfer.items || [],
      (item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const files = Array.from(event.dataTransfer.files);
    loaded().then(() => (roots.length > 0 ? self.l2biPage.files.fromDrop(roots) :
      self.l2biPage.files.fromFileList(files))).then((entries) => {
      give(() => entries);
    }).catch(fail);
  });

  // What the page's other scripts share: the state of what is shown, and the module.
  return {
    module,
    loadScript,
    stopArchive,
    prepareArchives: prepare,
    fail,
    handovers: 0,     // the latest hand-over wins when files arrive while one is read
    shownList: null,  // the clients shown: {choice, kept: [...]}, each kept client
                      // {shown, problem, json, infoTxt, entry}
    current: null,    // the kept client whose answer is shown
    lastClients: null,  // the entries of the last hand-over that held clients
  };
})();
