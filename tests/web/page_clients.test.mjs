// A folder that holds several clients, given whole: a list with one line per client in the
// scanner's order, each client read in its turn, the answer of the one chosen, and "Copy
// all as JSON Lines" equal to what l2buildinfo-scan --json --hash prints for the folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {asPageLine, copiedJson, copiedLines, downloadInfoTxt, drop, expectedLine, facts, foreignRequests,
  lay, listed, openPage, scannerInfoTxt, scannerJsonLines, seenNow, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();

// The head of an encrypted file, marked with cipher 413.
const marked = Buffer.concat([Buffer.from('Lineage2Ver413', 'utf16le'), Buffer.from([0x8A, 0x1F])]);

// Clients whose folders a plain comparison of the paths would order differently from the
// scanner ('-' and ' ' sort before '/'), of every kind of answer: one release, none known,
// a protocol no entry holds, a folder name the files contradict, an engine that is no library.
const archive = {
  'archive/a-b/Engine.dll': 'engine_push59',
  'archive/a/b/system/Engine.dll': 'engine_worked',
  'archive/a/b/system/Core.dll': 'core_path',
  'archive/a/b/system/l2.ini': marked,
  'archive/a/system/ENGINE.DLL': 'engine_label',
  'archive/a/system/core.dll': 'core_no_path',
  'archive/a b/Engine.dll': Buffer.from('not a library\n'),
  'archive/L2EU-P447-D20240327/system/Engine.dll': 'engine_worked',
  'archive/L2EU-P447-D20240327/system/Core.dll': 'core_path',
  'archive/docs/readme.txt': Buffer.from('no client here\n'),
};

// The paths of a scanner's line as the page gives them: under what was dropped.
function asGiven(line, prefix) {
  const strip = (value) => (value === null ? null : value.slice(prefix.length));
  return {...asPageLine(line), folder: strip(line.folder), engine: strip(line.engine), core: strip(line.core)};
}

// Counts how many libraries the page hands to its workers to read and answer, and how many
// are in their hands at once: each client's libraries once, and only a few clients ahead of
// the one shown.
function countWholeReads() {
  window.l2biReading = {now: 0, most: 0, files: 0, inPage: 0};
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (this instanceof File) ++window.l2biReading.inPage;
    return arrayBuffer.call(this);
  };
  const postMessage = Worker.prototype.postMessage;
  const heard = new WeakSet();
  const filesOf = new Map();  // the files of each message still unanswered, by its id
  Worker.prototype.postMessage = function (message, ...rest) {
    const reading = window.l2biReading;
    if (message && message.files) {
      if (!heard.has(this)) {
        heard.add(this);
        this.addEventListener('message', (event) => {
          reading.now -= filesOf.get(event.data.id) ?? 0;
          filesOf.delete(event.data.id);
        });
      }
      const files = message.files.filter(Boolean).length;
      filesOf.set(message.id, files);
      reading.files += files;
      reading.most = Math.max(reading.most, reading.now += files);
    }
    return postMessage.call(this, message, ...rest);
  };
}

test('a folder of several clients: a list in the scanner\'s order, each library read once in a worker, a few clients ahead', async () => {
  const dir = lay('clients/archive', archive);
  const prefix = dir + '/';
  const expected = scannerJsonLines(path.join(dir, 'archive'));
  assert.equal(expected.length, 5);
  const opened = await openPage(suite.browser, 'about:blank', {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.context.addInitScript(countWholeReads);
  const {page} = opened;
  await page.goto(suite.site.origin + '/');
  await page.setInputFiles('#folder', path.join(dir, 'archive'));
  await page.locator('#clients[aria-busy="false"]').waitFor();

  assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, prefix)));
  // Announced when all are read; focus went to the list when it appeared.
  assert.equal(expected.filter((line) => line.problems.length > 0).length, 4);
  assert.equal(await page.locator('#status').innerText(), '5 clients read; 4 of them have problems.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'clients-title');
  const reading = await page.evaluate(() => window.l2biReading);
  assert.equal(reading.files, 8, 'each library once');
  assert.equal(reading.inPage, 0, 'none read by the page\'s own thread');
  const depth = await page.evaluate(() => l2biLibraries.depth());
  assert.ok(reading.most <= 2 * depth, `${reading.most} libraries read at once, ${depth} clients ahead`);

  // The first client's answer is shown; each line shows its own when chosen.
  assert.equal((await seenNow(page)).release, expectedLine(expected[0], prefix).release);
  for (const index of [2, 4, 1]) {
    await page.locator('#client-rows tr').nth(index).locator('button').click();
    const seen = await seenNow(page);
    assert.equal(seen.release, expectedLine(expected[index], prefix).release, `line ${index}`);
    assert.equal(seen.facts.protocol, expected[index].protocolVersion === null ?
      seen.problems[0] : String(expected[index].protocolVersion));
    assert.equal(await page.locator('#client-rows tr[aria-current="true"]').count(), 1);
    assert.equal(await page.locator('#client-rows tr').nth(index).getAttribute('aria-current'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'release-heading');
    assert.deepEqual(JSON.parse(await copiedJson(page)), asGiven(expected[index], prefix));
  }
  // The one chosen last is the worked example: its info.txt, the scanner's.
  assert.equal(expected[1].engine, path.join(dir, 'archive/a/b/system/Engine.dll'));
  assert.deepEqual(await downloadInfoTxt(page), scannerInfoTxt(path.join(dir, 'archive/a/b/system')));

  const lines = await copiedLines(page);
  assert.equal(await page.locator('#list-note').innerText(), '5 JSON lines copied.');
  assert.ok(lines.endsWith('\n'));
  assert.deepEqual(lines.split('\n').slice(0, -1).map((line) => JSON.parse(line)),
    expected.map((line) => asGiven(line, prefix)));
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// The folder the page used to refuse with a paragraph of 2,019 characters: sixty clients.
test('sixty clients in one folder: sixty lines, and all of them copied as JSON Lines', async () => {
  const files = {};
  for (let i = 0; i < 60; ++i) {
    files[`sixty/client-${String(i).padStart(2, '0')}/system/Engine.dll`] = 'engine_worked';
    if (i % 2 === 0) files[`sixty/client-${String(i).padStart(2, '0')}/system/Core.dll`] = 'core_path';
  }
  const dir = lay('clients/sixty', files);
  const expected = scannerJsonLines(path.join(dir, 'sixty'));
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.page.setInputFiles('#folder', path.join(dir, 'sixty'));
  await opened.page.locator('#clients[aria-busy="false"]').waitFor({timeout: 120000});
  assert.deepEqual(await listed(opened.page), expected.map((line) => expectedLine(line, dir + '/')));
  assert.equal(await opened.page.locator('#status').innerText(), '60 clients read; 30 of them have problems.');
  const lines = await copiedLines(opened.page);
  assert.deepEqual(lines.split('\n').slice(0, -1).map((line) => facts(JSON.parse(line))),
    expected.map((line) => facts(asPageLine(line))));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('several folders dropped at once: the clients of all of them, in the scanner\'s order', async () => {
  const dir = lay('clients/dropped', {
    'second/system/Engine.dll': 'engine_label',
    'first/Engine.dll': 'engine_worked',
    'first/Core.dll': 'core_path',
    'first/system/Engine.dll': 'engine_push59',
  });
  const folders = ['second', 'first'].map((name) => path.join(dir, name));
  // The scanner given the same folders in the order the page orders them.
  const expected = [...folders].sort().flatMap((folder) => scannerJsonLines(folder));
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  await drop(opened, folders);
  await opened.page.locator('#clients[aria-busy="false"]').waitFor();
  assert.deepEqual(await listed(opened.page), expected.map((line) => expectedLine(line, dir + '/')));
  assert.deepEqual((await listed(opened.page)).map((line) => line.place),
    ['first', 'first/system', 'second/system']);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a new hand-over replaces the list: one client gets its answer, not a list', async () => {
  const dir = lay('clients/replaced', {
    'two/a/Engine.dll': 'engine_worked',
    'two/b/Engine.dll': 'engine_label',
    'one/Engine.dll': 'engine_worked',
    'one/Core.dll': 'core_path',
  });
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  await opened.page.setInputFiles('#folder', path.join(dir, 'two'));
  await opened.page.locator('#clients[aria-busy="false"]').waitFor();
  assert.equal((await listed(opened.page)).length, 2);
  await opened.page.setInputFiles('#files', ['Engine.dll', 'Core.dll'].map((name) => path.join(dir, 'one', name)));
  await opened.page.locator('#result[aria-busy="false"]').waitFor();
  await opened.page.locator('#clients').waitFor({state: 'hidden'});
  assert.equal((await seenNow(opened.page)).facts.buildPath, 'D:\\work\\src\\Inc\\UnTemplate.h');
  assert.equal(await opened.page.evaluate(() => document.activeElement.id), 'release-heading');
  assert.ok(fs.existsSync(path.join(dir, 'one/Core.dll')));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
