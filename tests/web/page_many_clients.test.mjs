// Many clients listed as a person meets them: the status line counts the clients read now and
// then, not once per line; "Copy all as JSON Lines" comes before the lines when tabbing; each
// line names its problems, as the scanner words them; and on a phone each line is a card whose
// every column can be read, its place broken between names, never within one. The clients are
// answered in workers, each with the page's main module, against what is in force in the tab
// (a releases.toml, a server's configuration), in the folder's order whatever worker finishes
// first; where no worker answers, the page answers them itself.
//
// The server's configuration follows a public server's own: AllowedProtocolRevisions in
// Qvinticom/L2J_MOBIUS-2022 L2J_Mobius_CT_2.6_HighFive/dist/game/config/Server.ini
// @e85d2eaaa0eea6118afaa5f43baaced394e99cdc.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import path from 'node:path';
import {test} from 'node:test';

import {asPageLine, copiedLines, dllDir, drop, expectedLine, lay, listed, namedProblems, openPage,
  scannerJsonLines, scannerOutput, suiteSetUp} from './harness.mjs';
import {engineWithProtocolText} from './grown_library.mjs';

const suite = suiteSetUp();

// `count` clients under `folder`, every other one without its core (a problem of its own), with
// long folder names of many words, as people name the copies of their clients.
function clients(folder, count) {
  const files = {};
  for (let i = 0; i < count; ++i) {
    const name = `${folder}/lineage2-clients-kept/copy-made-in-2014-${String(i).padStart(3, '0')}/system`;
    files[`${name}/Engine.dll`] = 'engine_worked';
    if (i % 2 === 0) files[`${name}/Core.dll`] = 'core_path';
  }
  return path.join(lay(`many/${folder}`, files), folder);
}

test('forty clients: the status line counts up now and then, and every line names its problems as the scanner does', async () => {
  const folder = clients('counted', 40);
  const expected = scannerJsonLines(folder);
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  // Each client takes the workers a while, as a large client's would (the script that hands
  // them over is loaded with the first files given).
  await page.evaluate(() => {
    let libraries;
    Object.defineProperty(window, 'l2biLibraries', {
      get: () => libraries,
      set: (made) => {
        libraries = {...made, answer: async (...asked) => {
          await new Promise((resolve) => setTimeout(resolve, 1500));
          return made.answer(...asked);
        }};
      },
    });
    window.l2biSaid = [];
    new MutationObserver(() => window.l2biSaid.push(document.getElementById('status').textContent))
      .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
  });
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor({timeout: 60000});
  const said = await page.evaluate(() => window.l2biSaid);
  const counts = said.map((sentence) => /^(\d+) of 40 clients read…$/.exec(sentence)).filter(Boolean)
    .map((match) => Number(match[1]));
  assert.ok(counts.length >= 1, `counted up: ${JSON.stringify(said)}`);
  assert.ok(said.length <= 2 + 40 / 4, `not once per line: ${said.length} sentences`);
  assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'counting up');
  assert.ok(counts.every((count) => count > 0 && count < 40));
  assert.match(said[0], /^Reading client 1 of 40: /);
  assert.equal(said.at(-1), '40 clients read; 20 of them have problems.');

  assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, path.dirname(folder) + '/')));
  assert.deepEqual(await namedProblems(page), expected.map((line) => asPageLine(line).problems));
  assert.equal(expected[1].problems.length, 1, 'a line of one problem says which');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('"Copy all as JSON Lines" is the next stop after the list\'s heading, before its lines', async () => {
  const folder = clients('keyboard', 12);
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'clients-title');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'copy-all');
  await page.keyboard.press('Enter');
  await page.locator('#list-note', {hasText: '12 JSON lines copied.'}).waitFor();
  assert.equal((await page.evaluate(() => navigator.clipboard.readText())).split('\n').length, 13);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('on a phone (375 px) each line is a card: every column read in full, places broken between names', async () => {
  const folder = clients('phone', 6);
  const expected = scannerJsonLines(folder);
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {viewport: {width: 375, height: 667}, hasTouch: true, isMobile: true});
  const {page} = opened;
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const seen = await page.evaluate(() => {
    const width = window.innerWidth;
    return Array.from(document.querySelectorAll('#client-rows tr'), (row) => {
      const cells = Array.from(row.querySelectorAll('th, td')).filter((cell) => cell.offsetParent !== null);
      // Each name of the place, with the separator after it, stays on one line.
      const place = row.querySelector('th button');
      const brokenWithin = Array.from(place.querySelectorAll('.name')).filter((name) => {
        const range = document.createRange();
        range.selectNodeContents(name);
        return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size > 1;
      }).map((name) => name.textContent);
      const placeLines = new Set(Array.from(place.querySelectorAll('.name'),
        (name) => Math.round(name.getBoundingClientRect().top))).size;
      return {
        inside: cells.every((cell) => {
          const box = cell.getBoundingClientRect();
          return box.left >= 0 && box.right <= width && cell.scrollWidth <= cell.clientWidth + 1;
        }),
        labels: cells.slice(1).map((cell) => getComputedStyle(cell, '::before').content),
        placeLines,
        brokenWithin,
        role: row.getAttribute('role'),
      };
    });
  });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    'nothing wider than the screen');
  assert.equal(seen.length, expected.length);
  for (const [i, line] of seen.entries()) {
    assert.ok(line.inside, `line ${i}: every cell within the screen`);
    assert.deepEqual(line.brokenWithin, [], `line ${i}: no name broken`);
    assert.ok(line.labels.every((label) => /^"(Release|Protocol|Built|Problems): "$/.test(label)),
      `line ${i}: ${line.labels}`);
    assert.equal(line.role, 'row', 'still a row of a table to assistive technology');
  }
  assert.ok(seen.some((line) => line.placeLines > 1), 'the long places do wrap');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

const myBuild = '[[release]]\nline = "Main"\nname = "My Build"\nprotocols = [99999]\n' +
  'built = ["2014-01-01", "2014-12-31"]\nconfidence = "low"\nsources = ["https://example.com/notes: mine"]\n';
const accepting = '# Numbers of protocol revisions that server allows to connect.\n' +
  'AllowedProtocolRevisions = 152;99999\n';

// Clients of every kind of answer under `list/`, one of them of the protocol only mine.toml
// knows, with mine.toml and Server.ini beside the folder.
function inForceFolder(name) {
  const unknown = engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'),
    Buffer.from('Protocol 99999', 'latin1'));
  return lay(`many/${name}`, {
    'list/a/system/Engine.dll': 'engine_worked',
    'list/a/system/Core.dll': 'core_path',
    'list/b/system/Engine.dll': unknown,
    'list/b/system/Core.dll': 'core_no_path',
    'list/c/Engine.dll': 'engine_label',
    'list/d/system/Engine.dll': 'engine_push59',
    'list/e/system/Engine.dll': unknown,
    'list/f/Engine.dll': Buffer.from('not a library\n'),
    'mine.toml': Buffer.from(myBuild),
    'Server.ini': Buffer.from(accepting),
  });
}

// A fresh page of the site, allowed the clipboard, with `script` run before the page's own.
async function openWith(script) {
  const opened = await openPage(suite.browser, 'about:blank', {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.context.addInitScript(script);
  await opened.page.goto(suite.site.origin + '/');
  return opened;
}

// The scanner's lines for `list`, run in `dir` so that it names the files as the page does.
const scannedIn = (dir, args) => scannerOutput(['--json', '--hash', ...args, 'list'], {cwd: dir})
  .split('\n').filter(Boolean).map((line) => asPageLine(JSON.parse(line)));
const copiedAll = async (page) => (await copiedLines(page)).split('\n').filter(Boolean)
  .map((line) => JSON.parse(line));

// Holds back the answer to the page's first message to a list's workers for a while, so that
// the first client is answered last; counts the clients handed to the workers and the page's
// calls they are told to make again.
function holdFirstClient() {
  window.l2biToWorkers = {clients: 0, calls: 0};
  let held = null;  // the id of the message whose answer is held
  const postMessage = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.files) {
      ++window.l2biToWorkers.clients;
      window.l2biToWorkers.calls += message.calls.length;
      if (held === null) held = message.id;
    }
    return postMessage.call(this, message, ...rest);
  };
  const wrapped = new WeakMap();
  const add = Worker.prototype.addEventListener;
  const remove = Worker.prototype.removeEventListener;
  Worker.prototype.addEventListener = function (type, listener, ...rest) {
    if (type !== 'message') return add.call(this, type, listener, ...rest);
    const late = (event) => {
      if (event.data && event.data.id === held) setTimeout(() => listener(event), 1500);
      else listener(event);
    };
    wrapped.set(listener, late);
    return add.call(this, type, late, ...rest);
  };
  Worker.prototype.removeEventListener = function (type, listener, ...rest) {
    return remove.call(this, type, wrapped.get(listener) ?? listener, ...rest);
  };
}

test('a list answered in the workers holds what is in force in the tab, a releases.toml and then a server, line for line as the scanner', async () => {
  const dir = inForceFolder('in_force');
  const opened = await openWith(holdFirstClient);
  const {page} = opened;
  await drop(opened, [path.join(dir, 'mine.toml'), path.join(dir, 'list')]);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const withCatalogue = scannedIn(dir, ['--catalogue', 'mine.toml']);
  assert.equal(withCatalogue.length, 6);
  assert.equal(withCatalogue.filter((line) => line.releases.some((release) => release.name === 'My Build')).length, 2,
    'the clients only mine.toml knows');
  assert.deepEqual(await listed(page), withCatalogue.map((line) => expectedLine(line, '')));
  assert.deepEqual(await copiedAll(page), withCatalogue);
  const told = await page.evaluate(() => window.l2biToWorkers);
  assert.equal(told.clients, 6, 'every client answered in a worker');
  assert.ok(told.calls > 0, 'the workers made the catalogue\'s calls again');

  // The server given after the list: the list is read again, against both.
  await page.setInputFiles('#server-file', path.join(dir, 'Server.ini'));
  await page.locator('#server-note', {hasText: 'Server.ini'}).waitFor();
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const withServer = scannedIn(dir, ['--catalogue', 'mine.toml', '--server', 'Server.ini']);
  assert.notDeepEqual(withServer, withCatalogue, 'the server changes the lines');
  assert.deepEqual(await listed(page), withServer.map((line) => expectedLine(line, '')));
  assert.deepEqual(await copiedAll(page), withServer);
  assert.equal((await page.evaluate(() => window.l2biToWorkers)).clients, 12);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// No worker answers (its module could not start, or stopped on an error): the page reads and
// answers each client on its own thread, to the same lines.
function workersAnswerNothing() {
  const postMessage = Worker.prototype.postMessage;
  window.l2biInPage = 0;
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (this instanceof File && /\.dll$/i.test(this.name)) ++window.l2biInPage;
    return arrayBuffer.call(this);
  };
  Worker.prototype.postMessage = function (message, ...rest) {
    if (!message || !message.files) return postMessage.call(this, message, ...rest);
    setTimeout(() => this.dispatchEvent(new MessageEvent('message', {data: {id: message.id, kept: null}})), 10);
    return undefined;
  };
}

test('where no worker can answer, the page answers each client itself, to the same lines', async () => {
  const dir = inForceFolder('no_worker');
  const opened = await openWith(workersAnswerNothing);
  const {page} = opened;
  await page.setInputFiles('#folder', path.join(dir, 'list'));
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const expected = scannedIn(dir, []);
  assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, '')));
  assert.deepEqual(await copiedAll(page), expected);
  assert.equal(await page.evaluate(() => window.l2biInPage), 8, 'each library read by the page');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// Files given on their own are first asked whether they are archives, which takes the
// archive's worker a while: the list shown meanwhile is already busy, so that neither assistive
// technology nor "Copy all" takes it for the list of what was given last.
test('a new hand-over marks the list shown busy at once, and "Copy all" then copies the new list', async () => {
  const dir = inForceFolder('replaced');
  spawnSync('python3', [process.env.L2BI_ARCHIVE_OF, 'zip', path.join(dir, 'list.zip'), path.join(dir, 'list')]);
  const opened = await openWith(() => {});
  const {page} = opened;
  await page.setInputFiles('#folder', path.join(dir, 'list'));
  await page.locator('#clients[aria-busy="false"]').waitFor();
  await page.setInputFiles('#files', path.join(dir, 'list.zip'));
  assert.equal(await page.locator('#clients').getAttribute('aria-busy'), 'true');
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const expected = scannerOutput(['--json', '--hash', 'list.zip'], {cwd: dir}).split('\n').filter(Boolean)
    .map((line) => JSON.parse(line));
  assert.equal(expected[0].folder.startsWith('list.zip: '), true);
  assert.deepEqual(await copiedAll(page), expected);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
