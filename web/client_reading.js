// One client read and answered by the page's own main module: given as files (its libraries
// read whole, the heads of the files that tell its file cipher), or found inside an archive
// (l2biArchives: in a worker a part at a time, else in the page whole). Each answer is handed
// on as it grows, first the release and the facts, then the digests and the file cipher.
'use strict';

self.l2biPage.clients = (() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);
  const latest = (handover) => handover === page.handovers;

  // After the browser has had the chance to paint what is shown (a hidden tab paints nothing
  // and runs no animation frames, hence the timer too).
  function painted() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 0));
      setTimeout(resolve, 50);
    });
  }

  // The entries of client `client`'s libraries, [engine, core] (null for no core).
  function libraryEntries(choice, client, entries) {
    const [engine, core] = choice.libraries(client);
    return [entries[engine], core < 0 ? null : entries[core]];
  }

  // The entries whose heads tell client `client`'s file cipher.
  const headEntries = (choice, client, entries) => choice.heads(client).map((at) => entries[at]);

  // Reads client `client` of `choice` and returns what the page keeps of it, as `answer` does.
  async function readClient(main, choice, client, entries, handover, update) {
    const heads = headEntries(choice, client, entries);
    const libraries = await Promise.all(libraryEntries(choice, client, entries).map((entry) =>
      (entry ? page.files.readFile(entry, page.calls.maxLibrarySize(main)) : null)));
    if (!latest(handover)) return null;
    return answer(main, page.calls.newScan(main, choice, client), libraries, heads, handover, update);
  }

  // The client's `scan` (null when there was no memory for one) of the `libraries` read,
  // [engine, core] as readFile gives them or null for one not to be given, and of the heads of
  // `heads`: what the page keeps of the client, or a sentence ({failure}) when not even its
  // answer could be made. `update(now, pending)` is called with the results each time they are
  // made: the release and the facts as soon as the libraries are scanned; then with their
  // SHA-256 digests and the file cipher of the client's folder, which take the tab about as
  // long again (the digests copy every byte once more, and each file's head is a read of its
  // own for the browser). Null when a later hand-over took over.
  async function answer(main, scan, libraries, heads, handover, update) {
    if (scan === null) return {failure: page.calls.noMemory(main)};
    try {
      scan.scan(libraries);
      // Taken already where the archive module unpacked the libraries, with or without the
      // browser's Web Crypto.
      const unpacked = libraries.some((library) => library && library.digest !== undefined);
      const pending = {digests: !unpacked && Boolean(window.crypto && window.crypto.subtle),
        heads: heads.length};
      if (unpacked) scan.setDigests(libraries.map((library) => (library ? library.digest : null)));
      // Else they start now, beside the making and the showing of the answer.
      const taken = pending.digests ? page.files.digests(libraries) : null;
      let now = scan.results(pending.digests, pending.heads);
      if (now.shown === null) return {failure: now.problem};
      update(now, pending);
      if (pending.digests || pending.heads > 0) {
        // Only an answer shown is worth painting before the rest.
        if (page.current === now) await painted();
        if (!latest(handover)) return null;
        // The heads are read while the digests are taken.
        const packed = pending.heads > 0 ?
          page.files.readHeads(heads, page.calls.headSize(main)) : Promise.resolve(null);
        if (pending.digests) {
          const hex = await taken;
          if (!latest(handover)) return null;
          scan.setDigests(hex);
          pending.digests = false;
          if (pending.heads > 0) update(scan.results(false, pending.heads), pending);
        }
        const headBytes = await packed;
        if (!latest(handover)) return null;
        if (headBytes) {
          if (!scan.countHeads(headBytes)) return {failure: page.calls.noMemory(main)};
          pending.heads = 0;
        }
        now = scan.results(pending.digests, pending.heads);
        if (now.shown === null) return {failure: now.problem};
        update(now, pending);
      }
      return now;
    } finally {
      scan.free();
    }
  }

  // The clients inside the archive `entry` (item `item` of `choice`), read in one pass by the
  // archive module, each answered by the main module from its record and its libraries' bytes
  // as `answer` answers a client given as files, and handed to `keep` in the archive's order.
  // Returns the archive's own problems ({place, problems}), or what `answer` returned when it
  // stopped.
  async function readArchive(main, choice, item, entry, handover, update, keep) {
    const found = await archiveContents(choice, item, entry, handover);
    if (!latest(handover)) return null;
    if (found === null) return {failure: page.calls.noMemory(main)};
    if (found.stopped) {
      return {place: choice.archiveStopped(item, 0), problems: [choice.archiveStopped(item, 1)]};
    }
    for (const client of found.clients) {
      // With their digests, which the archive module took as it unpacked them.
      const libraries = client.libraries.map((bytes, which) => (bytes ?
        {bytes, state: 0, size: bytes.length, reason: '', digest: client.sha256[which]} : null));
      const scan = page.calls.newArchivedScan(main, client.record);
      const kept = await answer(main, scan, libraries, [], handover, update);
      if (kept === null || kept.failure !== undefined) return kept;
      keep(kept);
    }
    return {place: found.place, problems: found.problems};
  }

  // What the archive `entry` holds, as l2biArchives gives it; read in the worker with its
  // progress shown and a button to stop it, else by the archive module loaded in the page.
  async function archiveContents(choice, item, entry, handover) {
    await page.loadScript('archive_files.js');
    if (!latest(handover)) return null;
    const progress = byId('archive-progress');
    const bar = byId('archive-read');
    let said = 0;
    const reached = (read, size) => {
      if (!latest(handover)) return;
      bar.max = size;
      bar.value = read;
      const sentence = choice.archiveProgress(item, read, size);
      byId('clients-progress').textContent = sentence;
      // The status line, which is read out, now and then.
      if (performance.now() - said > 5000) {
        said = performance.now();
        page.view.showStatus(sentence);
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
    return page.calls.archiveInPage(entry, () => latest(handover));
  }

  return {libraryEntries, headEntries, readClient, readArchive};
})();
