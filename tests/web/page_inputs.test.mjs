// How the page takes what a person gives it: a whole folder, a drop, the keyboard, a page
// opened from disk, and files that are not a client's libraries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';

import {asPageLine, copiedJson, downloadInfoTxt, facts, foreignRequests, lay, openPage, pageDir,
  pageWords, scannerJson, shown, suiteSetUp, workDir} from './harness.mjs';

const workedPath = 'D:\\work\\src\\Inc\\UnTemplate.h';
const workedReport = 'D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE="2014-05-13 04:53:20"\r\n' +
  `STR_REF="${workedPath}"\r\n`;
const wine64Dll = '/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/version.dll';

const suite = suiteSetUp();

async function served(options = {}) {
  return openPage(suite.browser, suite.site.origin + '/', {permissions: ['clipboard-read', 'clipboard-write'], ...options});
}

function checkedRequests(opened, origin = suite.site.origin) {
  assert.deepEqual(foreignRequests(opened.requests, origin), []);
  assert.deepEqual(opened.errors, []);
}

test('a picked folder: the libraries are found beside each other, whatever their case', async () => {
  const dir = lay('inputs/archive', {
    'client/SYSTEM/ENGINE.DLL': 'engine_worked',
    'client/SYSTEM/core.dll': 'core_path',
    'client/SYSTEM/l2.ini': Buffer.from('[Engine]\r\n'),
    'client/SYSTEM/maps/Core.dll': 'core_no_path',
  });
  const opened = await served();
  await opened.page.setInputFiles('#folder', path.join(dir, 'client'));
  const seen = await shown(opened.page);
  assert.equal(seen.facts.protocol, '152');
  assert.equal(seen.facts.buildPath, workedPath);
  assert.deepEqual(seen.problems, ['None: every fact was read.']);
  const copied = JSON.parse(await copiedJson(opened.page));
  assert.deepEqual([copied.folder, copied.engine, copied.core],
    ['client/SYSTEM', 'client/SYSTEM/ENGINE.DLL', 'client/SYSTEM/core.dll']);
  assert.deepEqual(await downloadInfoTxt(opened.page), Buffer.from(workedReport, 'latin1'));
  checkedRequests(opened);
  await opened.context.close();
});

// Names that differ only in case, side by side in one folder as a file system that keeps
// case may hold them: the page reads the files the scanner reads.
const caseTwins = [
  {name: 'Engine.dll spelt exactly beside engine.dll',
    files: {'engine.dll': 'engine_label', 'Engine.dll': 'engine_worked', 'CORE.DLL': 'core_path'},
    engine: 'Engine.dll', core: 'CORE.DLL'},
  {name: 'none spelt exactly: the first in byte order',
    files: {'engine.DLL': 'engine_label', 'ENGINE.dll': 'engine_worked', 'core.dll': 'core_no_path',
      'Core.dll': 'core_path'},
    engine: 'ENGINE.dll', core: 'Core.dll'},
];

for (const row of caseTwins) {
  test(`the scanner's choice among names alike but for case: ${row.name}`, async () => {
    const dir = lay(`inputs/twins_${row.engine}`, Object.fromEntries(
      Object.entries(row.files).map(([name, source]) => [`system/${name}`, source])));
    const expected = scannerJson(path.join(dir, 'system'));
    assert.deepEqual([path.basename(expected.engine), path.basename(expected.core)], [row.engine, row.core]);
    const opened = await served();
    await opened.page.setInputFiles('#folder', path.join(dir, 'system'));
    await shown(opened.page);
    const copied = JSON.parse(await copiedJson(opened.page));
    assert.deepEqual([copied.folder, copied.engine, copied.core],
      ['system', `system/${row.engine}`, `system/${row.core}`]);
    assert.deepEqual(facts(copied), facts(asPageLine(expected)));
    checkedRequests(opened);
    await opened.context.close();
  });
}

// Files that are not a client's pair of libraries: each row's page shows the scan's own
// problems (those the scanner reports for the same files, in the page's words), and the
// problem that stopped the protocol version where the version would be.
const wrongInputs = [
  {name: 'the engine alone', files: {'Engine.dll': 'engine_worked'},
    expect: {version: '152', problem: 'no Core.dll among the files given beside Engine.dll', infoTxt: true}},
  {name: 'a text file as the engine',
    files: {'Engine.dll': Buffer.from('not a library\n'), 'Core.dll': 'core_path'},
    expect: {version: null, problem: 'Engine.dll: no MZ signature: not a Windows library', infoTxt: false}},
  {name: 'a truncated download of the engine',
    files: {'Engine.dll': ['engine_worked', 700], 'Core.dll': 'core_path'},
    expect: {version: null, problem: 'Engine.dll: ', infoTxt: false}},
  {name: 'a 64-bit library as the engine',
    files: {'Engine.dll': fs.readFileSync(wine64Dll), 'Core.dll': 'core_path'},
    expect: {version: null, problem: 'Engine.dll: 64-bit image', infoTxt: false}},
  {name: 'a 64-bit library as the core',
    files: {'Engine.dll': 'engine_worked', 'Core.dll': fs.readFileSync(wine64Dll)},
    expect: {version: '152', problem: 'Core.dll: 64-bit image', infoTxt: true}},
];

for (const row of wrongInputs) {
  test(`the scan's problems shown, the cause first: ${row.name}`, async () => {
    const files = {};
    for (const [name, source] of Object.entries(row.files)) {
      files[name] = Array.isArray(source) ?
        fs.readFileSync(path.join(process.env.L2BI_DLLS, source[0] + '.dll')).subarray(0, source[1]) :
        source;
    }
    const dir = lay(`inputs/${row.name.replaceAll(' ', '_')}`, files);
    const picked = Object.keys(files).map((name) => path.join(dir, name));
    // The scanner given the folder of the files, as it searches one: a file that is not a
    // library, named as a PATH alone, is no client to it.
    const expected = scannerJson(dir);
    const opened = await served();
    await opened.page.setInputFiles('#files', picked);
    const seen = await shown(opened.page);
    assert.deepEqual(seen.problems, expected.problems.map(pageWords));
    assert.ok(seen.problems.some((problem) => problem.startsWith(row.expect.problem)),
      `a problem starts with "${row.expect.problem}": ${seen.problems.join(' | ')}`);
    if (row.expect.version === null) {
      // The engine's first problem stands where its protocol version and build date would.
      assert.equal(seen.states.protocol, 'missing');
      assert.equal(seen.causes.protocol, seen.problems[0]);
      assert.equal(seen.facts.protocol, seen.problems[0]);
      assert.equal(seen.causes.built, seen.problems[0]);
    } else {
      assert.equal(seen.facts.protocol, row.expect.version);
    }
    assert.equal(seen.downloadEnabled, row.expect.infoTxt);
    assert.deepEqual(facts(JSON.parse(await copiedJson(opened.page))), facts(asPageLine(expected)));
    checkedRequests(opened);
    await opened.context.close();
  });
}

test('a file larger than any client library is refused unread; the core is still read', async () => {
  const dir = lay('inputs/huge', {'Core.dll': 'core_path'});
  const huge = path.join(dir, 'Engine.dll');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 2 ** 31);  // 2 GiB, sparse
  const opened = await served();
  await opened.page.setInputFiles('#files', [huge, path.join(dir, 'Core.dll')]);
  const seen = await shown(opened.page);
  const refused =
    'Engine.dll is 2,147,483,648 bytes, more than the 256 MiB any client library takes, so it was not read';
  assert.deepEqual(seen.problems, [refused]);
  assert.deepEqual([seen.causes.protocol, seen.causes.built], [refused, refused]);
  assert.equal(seen.facts.buildPath, workedPath);
  assert.equal(seen.downloadEnabled, false);
  checkedRequests(opened);
  await opened.context.close();
});

// A library the browser could not read (a file removed or changed after it was picked): the
// browser's own words, in the page's sentence, as the problem that stopped its facts.
function coreUnreadable() {
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (this instanceof File && this.name === 'Core.dll') {
      return Promise.reject(new DOMException('The file could not be read.', 'NotReadableError'));
    }
    return arrayBuffer.call(this);
  };
}

test('a library the browser cannot read: the reason in its place, the rest still read', async () => {
  const dir = lay('inputs/unreadable', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  const opened = await openPage(suite.browser, 'about:blank');
  await opened.context.addInitScript(coreUnreadable);
  await opened.page.goto(suite.site.origin + '/');
  await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(opened.page);
  const problem = 'Core.dll could not be read: NotReadableError: The file could not be read.';
  assert.deepEqual(seen.problems, [problem]);
  assert.equal(seen.causes.buildPath, problem);
  assert.equal(seen.facts.protocol, '152');
  assert.equal(seen.downloadEnabled, true, 'the exe writes its report without the core\'s path');
  checkedRequests(opened);
  await opened.context.close();
});

// A message before any scan: nothing to scan.
test('a message and no result: the core alone', async () => {
  const dir = lay('inputs/the_core_alone', {'Core.dll': 'core_path', 'readme.txt': Buffer.from('hi\n')});
  const opened = await served();
  await opened.page.setInputFiles('#files', [path.join(dir, 'Core.dll'), path.join(dir, 'readme.txt')]);
  await opened.page.locator('#status.error').waitFor();
  assert.equal(await opened.page.locator('#status').innerText(),
    'No Engine.dll among the 2 files given: drop the client\'s Engine.dll and Core.dll, or its system folder.');
  assert.equal(await opened.page.locator('#result').isVisible(), false);
  assert.equal(await opened.page.locator('#clients').isVisible(), false);
  checkedRequests(opened);
  await opened.context.close();
});

// Drops as the browser's own drag and drop delivers them, folders as folder entries.
const drops = [
  {name: 'a client folder', dropped: ['client'], folder: 'client/system',
    engine: 'client/system/ENGINE.DLL', core: 'client/system/Core.dll'},
  {name: 'the two files', dropped: ['client/system/ENGINE.DLL', 'client/system/Core.dll'],
    folder: '', engine: 'ENGINE.DLL', core: 'Core.dll'},
];

for (const drop of drops) {
  test(`dropped on the page: ${drop.name}`, async () => {
    const dir = lay(`inputs/drop_${drop.dropped.length}`, {
      'client/system/ENGINE.DLL': 'engine_worked',
      'client/system/Core.dll': 'core_path',
      'client/system/textures/readme.txt': Buffer.from('textures\n'),
    });
    const opened = await served();
    const session = await opened.context.newCDPSession(opened.page);
    const box = await opened.page.locator('#drop').boundingBox();
    const data = {items: [], files: drop.dropped.map((name) => path.join(dir, name)), dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await session.send('Input.dispatchDragEvent', {type, x: box.x + 20, y: box.y + 20, data});
    }
    const seen = await shown(opened.page);
    assert.equal(seen.facts.protocol, '152');
    assert.equal(seen.facts.buildPath, workedPath);
    const copied = JSON.parse(await copiedJson(opened.page));
    assert.deepEqual([copied.folder, copied.engine, copied.core], [drop.folder, drop.engine, drop.core]);
    checkedRequests(opened);
    await opened.context.close();
  });
}

test('opened from disk on a phone, in the dark theme, picked with the keyboard alone', async () => {
  const dir = lay('inputs/from_disk', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  const pageUrl = pathToFileURL(path.join(pageDir, 'index.html')).href;
  const opened = await openPage(suite.browser, pageUrl,
    {viewport: {width: 375, height: 740}, colorScheme: 'dark', isMobile: true});
  const {page} = opened;
  // Listening first lets the browser start routing file dialogs to the test before the
  // key press opens one.
  const chooserOpened = page.waitForEvent('filechooser');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pick-files');
  await page.keyboard.press('Enter');
  const chooser = await chooserOpened;
  await chooser.setFiles([path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(page);
  assert.equal(seen.facts.protocol, '152');
  assert.equal(seen.facts.buildPath, workedPath);
  assert.deepEqual(await downloadInfoTxt(page), Buffer.from(workedReport, 'latin1'));
  await page.click('#copy-json');
  await page.locator('#action-note').filter({hasText: /./}).waitFor();
  assert.equal(await page.locator('#action-note').innerText(), 'JSON copied.');
  assert.deepEqual(facts(JSON.parse(await page.locator('#json').textContent())),
    facts(scannerJson(path.join(dir, 'Engine.dll'))));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    'nothing wider than the phone\'s screen');
  await page.screenshot({path: path.join(workDir, 'result-phone-dark.png'), fullPage: true});
  const pageFolder = pathToFileURL(pageDir).href;
  assert.deepEqual(foreignRequests(opened.requests, pageFolder), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
