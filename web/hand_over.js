// What was given read and shown in turn: one client's answer, or a list of several, each
// client or archive read in turn; a catalogue file first put in force. The latest hand-over
// wins: one still being read stops where it next waits.
'use strict';

(() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);
  const latest = (handover) => handover === page.handovers;

  // Reads what was given and shows it; timed from `given` (performance.now() when the files
  // were given), else from now.
  async function handOver(entries, given = performance.now()) {
    const handover = ++page.handovers;
    page.stopArchive();  // an archive still being read is of the hand-over before
    performance.clearMarks('l2bi-handover');
    performance.clearMeasures('l2bi-result');
    performance.clearMeasures('l2bi-complete');
    performance.mark('l2bi-handover', {startTime: given});
    // A list shown is about to be replaced: busy from now on, not only once the new one is
    // begun (which may first wait for the files given on their own to be recognised), so that
    // neither assistive technology nor "Copy all" takes the old list for the new.
    const list = byId('clients');
    list.setAttribute('aria-busy', 'true');
    try {
      await readGiven(entries, handover);
    } finally {
      // Else a later hand-over holds it busy.
      if (latest(handover)) list.setAttribute('aria-busy', 'false');
    }
  }

  // What handOver does once the list is marked busy.
  async function readGiven(entries, handover) {
    const {calls, view} = page;
    const main = await calls.main();
    const choice = calls.choose(main, entries);
    if (choice === null) {
      view.showError(calls.noMemory(main));
      return;
    }
    let keepChoice = false;
    try {
      await calls.markArchives(main, choice, entries, () => latest(handover));
      if (!latest(handover)) return;
      const items = Array.from({length: choice.itemCount()}, (unused, item) => item);
      page.prepareArchives(items.some((item) => choice.itemClient(item) < 0));
      // The digest worker only for clients given as files: the archive module takes the
      // digests of an archive's libraries as it unpacks them.
      if (items.some((item) => choice.itemClient(item) >= 0)) page.files.startDigester();
      const error = choice.error();
      if (error !== '') {
        view.showError(error);
        return;
      }
      const catalogues = choice.catalogues().map((at) => entries[at]);
      if (catalogues.length > 0) {
        if (!await page.settings.putCatalogueInForce(main, catalogues) || !latest(handover)) return;
      }
      const count = choice.itemCount();
      if (count === 0) {
        // A catalogue on its own: the clients last given are read again against it.
        if (page.lastClients) handOver(page.lastClients).catch(page.fail);
        return;
      }
      page.lastClients = entries.filter((entry) => !catalogues.includes(entry));
      keepChoice = await readClients(main, choice, count, entries, handover);
    } finally {
      if (!keepChoice) choice.free();
    }
  }

  // Reads the `count` items of `choice` one after another, the clients given as files and
  // those inside archives; true when the list shown keeps the choice (for its sentences).
  async function readClients(main, choice, count, entries, handover) {
    const {calls, view, clients} = page;
    const several = choice.listed();
    const list = {choice, kept: []};
    const previous = page.shownList;
    page.shownList = null;
    if (previous) previous.choice.free();
    page.current = null;
    byId('result').hidden = true;
    byId('clients').hidden = !several;
    byId('client-rows').replaceChildren();
    byId('list-note').textContent = '';
    byId('copy-all').disabled = true;
    byId('clients').setAttribute('aria-busy', 'true');
    view.showStatus(choice.reading(0));
    let withProblems = 0;
    let archivesWithProblems = 0;
    let announced = false;
    // The first client's answer is shown as it comes; with one client, its arrival is
    // announced as soon as the release is there.
    const update = (now, pending) => {
      if (list.kept.length > 0) return;
      view.showAnswer(now, pending);
      if (!several && !announced) {
        announced = true;
        view.arrived(now.shown.announcement, 'release-heading');
      }
    };
    // The status line, which is read out, counts the clients read now and then, not each one.
    let counted = performance.now();
    const keep = (kept) => {
      if (list.kept.length === 0) performance.measure('l2bi-complete', 'l2bi-handover');
      list.kept.push(kept);
      if (kept.shown.withProblems) ++withProblems;
      if (several) {
        page.list.addRow(list, list.kept.length - 1);
        if (list.kept.length === 1) view.arrived(null, 'clients-title');
        if (performance.now() - counted > 2000) {
          counted = performance.now();
          view.showStatus(choice.readCount(list.kept.length));
        }
      }
    };
    // In a list, the clients given as files are answered ahead of their turn, in workers
    // (l2biLibraries), while the page places the lines before; each line still in the
    // folder's order. A client no worker could answer is read and answered here. The
    // workers are made when the first such client is asked for: a list of archives alone,
    // read in the archive's own worker, makes none (each holds a main module's script).
    const ahead = new Map();  // item: its answer from a worker, on its way
    let askedUpTo = 0;
    const askAhead = (from) => {
      for (; several && askedUpTo < count; ++askedUpTo) {
        const client = choice.itemClient(askedUpTo);
        if (client < 0) continue;
        if (askedUpTo >= from + calls.workerDepth()) break;
        ahead.set(askedUpTo, calls.answerInWorker(handover, entries, client,
          clients.libraryEntries(choice, client, entries),
          clients.headEntries(choice, client, entries)));
      }
    };
    // The answer of client `client`: from a worker, else read and answered here.
    const readListed = async (item, client) => {
      const inWorker = await ahead.get(item);
      ahead.delete(item);
      if (!latest(handover)) return null;
      if (!inWorker) return clients.readClient(main, choice, client, entries, handover, update);
      if (inWorker.failure === undefined) update(inWorker, {digests: false, heads: 0});
      return inWorker;
    };
    for (let item = 0; item < count; ++item) {
      byId('clients-progress').textContent = choice.reading(item);
      askAhead(item);
      const client = choice.itemClient(item);
      const read = client >= 0 ? await readListed(item, client) :
        await clients.readArchive(main, choice, item, entries[choice.itemArchive(item)], handover,
          update, keep);
      if (read === null) return false;
      if (read.failure !== undefined) {
        view.showError(read.failure);
        return false;
      }
      if (client >= 0) {
        keep(read);
      } else if (read.problems.length > 0) {
        ++archivesWithProblems;
        page.list.addArchiveRows(read);
      }
    }
    if (several && list.kept.length === 0) view.arrived(null, 'clients-title');
    byId('clients').setAttribute('aria-busy', 'false');
    if (!several) return false;
    page.shownList = list;
    const summary = choice.summary(list.kept.length, withProblems, archivesWithProblems);
    byId('clients-progress').textContent = summary;
    byId('copy-all').disabled = list.kept.length === 0 || list.kept.some((kept) => kept.json === null);
    view.showStatus(summary);
    view.keptInView('clients-title');
    return true;
  }

  page.handOver = handOver;
})();
