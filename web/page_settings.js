// What a person gives the page besides clients: a catalogue of releases of their own and
// their game server's configuration, each read by the catalogue module (loaded only then) and
// put in force for the tab by the main module; and protocol numbers typed to look up.
'use strict';

self.l2biPage.settings = (() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);

  // The catalogue files given, read by the catalogue module and put in force for the tab by
  // the main module. False, with the reason shown, when one of them is refused.
  async function putCatalogueInForce(main, files) {
    const {calls, view} = page;
    const limit = calls.maxCatalogueSize(main);
    const read = await Promise.all(files.map((entry) => page.files.readFile(entry, limit)));
    const reader = read.some((file) => file.bytes) ? await calls.catalogueModule() : null;
    calls.beginCatalogue(main);
    const warnings = [];
    for (const [i, file] of read.entries()) {
      if (!file.bytes) {
        calls.refuseCatalogue(main, files[i].path, file.reason);
      } else {
        const reading = calls.readCatalogue(main, reader, file.bytes, files[i].path);
        if (reading.error !== '') {
          calls.beginCatalogue(main);  // what was added so far is let go, unused
          view.showError(reading.error);
          return false;
        }
        warnings.push(...reading.warnings);
        calls.addCatalogue(main, files[i].path, reading.records);
      }
    }
    const inForce = calls.endCatalogue(main);
    const sentence = calls.catalogueText(main);
    if (!inForce) {
      view.showError(sentence);
      return false;
    }
    byId('catalogue').textContent = sentence;
    byId('catalogue').hidden = false;
    // Faults of the files now in force, each one line, under the catalogue's sentence.
    byId('catalogue-warning-lead').textContent =
      warnings.length > 0 ? calls.catalogueWarningLead(reader) : '';
    byId('catalogue-warning-list').replaceChildren(
      ...warnings.map((line) => view.element('li', '', line)));
    byId('catalogue-warnings').hidden = warnings.length === 0;
    view.showStatus(sentence);
    return true;
  }

  // A server's configuration, held against each client from now on by the main module; the
  // clients last given are read again.
  async function giveServer(file) {
    const {calls, view} = page;
    const main = await calls.main();
    const read = await page.files.readFile({path: file.name, file: () => Promise.resolve(file)},
      calls.maxServerSize(main));
    let inForce = false;
    if (!read.bytes) {
      calls.refuseServer(main, file.name, read.reason, 0);
    } else {
      const reading = calls.readServer(main, await calls.catalogueModule(), read.bytes);
      if (reading.problem !== '') {
        view.showError(reading.problem);
        return;
      }
      if (reading.fault !== '') {
        calls.refuseServer(main, file.name, 0, reading.fault);
      } else {
        inForce = calls.setServer(main, file.name, reading);
      }
    }
    const note = byId('server-note');
    note.textContent = calls.serverText(main);
    note.classList.toggle('error', !inForce);
    if (page.lastClients) await page.handOver(page.lastClients);
  }

  // The releases of the numbers typed in the number box, as the main module words them.
  async function answerProtocols() {
    const {calls, view} = page;
    const main = await calls.main();
    const shown = calls.answerProtocols(main, byId('protocol-numbers').value);
    const status = byId('protocol-status');
    status.textContent = shown.error || shown.announcement;
    status.classList.toggle('error', shown.error !== '');
    byId('protocol-numbers').setAttribute('aria-invalid', String(shown.error !== ''));
    byId('protocol-answers').replaceChildren(...shown.answers.map((answer) => {
      const block = view.element('article', 'protocol-answer');
      const releases = view.element('ul', 'candidates');
      releases.append(...answer.releases.map((release) => {
        const item = view.element('li');
        item.append(view.element('span', 'candidate-title', release.title),
          view.element('span', 'reason', release.protocols),
          view.element('span', 'reason', release.window),
          ...release.basis.map((basis) => view.element('span', 'basis', basis)), view.sources(release));
        return item;
      }));
      const steps = view.element('ul', 'next-steps');
      steps.append(...answer.nextSteps.map((step) => view.element('li', '', step)));
      block.append(view.element('h3', '', answer.sentence), releases, steps);
      return block;
    }));
  }

  return {putCatalogueInForce, giveServer, answerProtocols};
})();
