// Which release a client is, and the facts that tell releases apart, as the page shows them:
// the release named first from the built-in catalogue, with how each candidate matched, its
// sources (a link where one is an address) and the releases ruled out; the claim of the
// folder's name, the file cipher of the system folder (of whose files the page reads the
// first 28 bytes and no more), the libraries' debug records, version strings and SHA-256
// digests; "Copy JSON" equal to the scanner's JSON line for the same files, and "Copy
// catalogue entry" to what its --draft-entry prints.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {engineWithProtocolText} from './grown_library.mjs';
import {asPageLine, copiedEntry, copiedJson, dllDir, facts, foreignRequests, launchBrowser, lay,
  openPage, releaseName, samplesDir, scannerDraftEntry, scannerFacts, scannerJson, seenNow, shown,
  startServer, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();

async function served(url = suite.site.origin + '/') {
  return openPage(suite.browser, url, {permissions: ['clipboard-read', 'clipboard-write']});
}

// The worked example's engine with `text` as its protocol text and linked at `timestamp`.
function engine(text, timestamp) {
  const bytes = engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from(text, 'latin1'));
  bytes.writeUInt32LE(timestamp, bytes.readUInt32LE(0x3C) + 8);  // e_lfanew, then TimeDateStamp
  return bytes;
}

const noon = (day) => Date.parse(`${day}T12:00:00Z`) / 1000;

// The head of an encrypted file: "Lineage2Ver" and three digits in UTF-16LE, then the rest.
function marked(digits, rest = Buffer.from([0x8A, 0x1F, 0x00, 0x42])) {
  return Buffer.concat([Buffer.from(`Lineage2Ver${digits}`, 'utf16le'), rest]);
}

// One release by name; several, or none, under what the catalogue could not tell. The
// candidates themselves come from the scanner's JSON line for the same files.
const releaseRows = [
  {name: 'the sample client: protocol 152 built in 2014 fits no window', text: 'Protocol 152',
    built: 1400000000, title: 'The build date fits none of the releases',
    detail: 'protocol 152 belongs to 3 releases, but the build date fits none of them'},
  {name: '746 in 2007 is Interlude', text: 'Protocol 746', built: noon('2007-06-15'),
    title: null, detail: '', release: 'Main · Interlude'},
  {name: '152 in 2019 could be Etina\'s Fate or Classic', text: 'Protocol 152', built: noon('2019-05-01'),
    title: 'Could not be told apart',
    detail: 'protocol 152 fits 2 releases that the files could not tell apart'},
  {name: '152 built in 2022 is Etina\'s Fate, whose window is open at its end', text: 'Protocol 152',
    built: noon('2022-01-01'), title: null, detail: '',
    release: 'Main · Salvation: Orfen / Etina\'s Fate'},
  {name: 'an unknown number is not the nearest release', text: 'Protocol 745', built: noon('2007-06-15'),
    title: 'Not in the catalogue', detail: 'protocol 745 is not in the catalogue'},
  {name: 'no number at all', text: 'Protocol', built: noon('2007-06-15'),
    title: 'Not known', detail: 'the files give no protocol version to look up'},
];

// A source as the page shows it: a link to the address it begins with, if it does.
const address = (source) => /^https?:\/\/[^\s"<>]*?(?=[:,.;]*(\s|$))/.exec(source)?.[0] ?? null;

for (const row of releaseRows) {
  test(`the release first, with its reasons, sources and what was ruled out: ${row.name}`, async () => {
    const dir = lay(`releases/${row.name.replace(/[^a-z0-9]+/gi, '_')}`, {
      'Engine.dll': engine(row.text, row.built), 'Core.dll': 'core_path'});
    const expected = scannerJson(dir);
    const opened = await served();
    await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
    const seen = await shown(opened.page);
    const releases = expected.releases;
    const title = (release) => `${releaseName(release)} · ${release.confidence} confidence`;
    // One release is told by its reason alone, under its heading: no sentence says it again.
    assert.equal(seen.sentence, row.detail);
    if (row.title === null) {
      assert.equal(releases.length, 1, 'the scanner names one release');
      if (row.release) assert.equal(releaseName(releases[0]), row.release);
      assert.equal(seen.release, title(releases[0]));
      assert.equal(seen.reason, releases[0].reason);
      assert.deepEqual(seen.candidates, []);
      assert.deepEqual(seen.nextSteps, []);
    } else {
      assert.equal(seen.release, row.title);
      assert.deepEqual(seen.candidates,
        releases.map((release) => ({title: title(release), reason: release.reason})));
      // What to do about it: the entry to copy, fill in and give back to the page.
      assert.equal(seen.nextSteps.length, 1);
      assert.match(seen.nextSteps[0], /^"Copy catalogue entry" gives an entry for this build/);
    }
    assert.deepEqual(seen.ruledOut.map((release) => release.reason),
      expected.ruledOut.map((release) => release.reason));
    seen.ruledOut.forEach((release, i) => assert.ok(
      release.title.startsWith(`${expected.ruledOut[i].line} · ${expected.ruledOut[i].name}`), release.title));
    const sources = releases.flatMap((release) => release.sources);
    assert.deepEqual(seen.sources, sources);
    // A source that is an address is a link, opened in a tab of its own.
    assert.deepEqual(seen.links, sources.filter(address).map((source) => ({
      text: address(source), href: address(source), target: '_blank', rel: 'noopener noreferrer'})));
    assert.deepEqual(facts(JSON.parse(await copiedJson(opened.page))), facts(asPageLine(expected)));
    assert.equal(await copiedEntry(opened.page),
      scannerDraftEntry(path.join(dir, 'Engine.dll'), 'Engine.dll'));
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  });
}

test('links, ruled-out releases and the copied entry, read from the page', async () => {
  // The worked example with a catalogue of the person's own that names its year: that entry
  // the release, with an address among its sources; the built-in ones of 152 ruled out.
  const dir = lay('releases/links', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'releases.toml': Buffer.from('[[release]]\nline = "Mine"\nname = "A build of 2014"\n' +
      'protocols = [152]\nbuilt = ["2014-01-01", "2014-12-31"]\nconfidence = "low"\n' +
      'sources = ["https://example.org/builds/2014: where it came from"]\n')});
  const expected = scannerJson(dir, {catalogue: path.join(dir, 'releases.toml')});
  assert.ok(expected.ruledOut.length > 0 && expected.releases[0].sources.some(address));
  const opened = await served();
  const {page} = opened;
  await page.setInputFiles('#files', ['Engine.dll', 'Core.dll', 'releases.toml'].map(
    (name) => path.join(dir, name)));
  await shown(page);
  // Folded until opened, as a person opens them.
  assert.equal(await page.locator('#result details.sources a').first().isVisible(), false);
  await page.click('#release-why details.sources summary');
  const link = page.locator('#release-why details.sources a').first();
  assert.equal(await link.isVisible(), true);
  assert.equal(await link.getAttribute('href'), address(expected.releases[0].sources.find(address)));
  await page.click('#ruled-out-block summary');
  assert.equal(await page.locator('#ruled-out li').count(), expected.ruledOut.length);
  assert.ok(await page.locator('#ruled-out li').first().isVisible());
  // The copied entry parses as a catalogue only once a person fills it in: here, as the
  // scanner's own reader would take it, it names the protocol and the engine's digest.
  const entry = await copiedEntry(page);
  assert.match(entry, /\n\[\[release\]\]\nline = ""/);
  assert.match(entry, /\nprotocols = \[152\]\n/);
  assert.ok(entry.includes(`sha256 = ["${expected.libraries.engine.sha256}"]`));
  assert.equal(await page.locator('#action-note').innerText(), 'Catalogue entry copied.');
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a folder named for another protocol: the claim and the disagreement are shown', async () => {
  const dir = lay('releases/claim', {
    'L2EU-P447-D20240327-P-230809/system/Engine.dll': 'engine_worked',
    'L2EU-P447-D20240327-P-230809/system/Core.dll': 'core_path',
  });
  const client = path.join(dir, 'L2EU-P447-D20240327-P-230809');
  const expected = scannerJson(client);
  assert.deepEqual(expected.folderClaim, {region: 'L2EU', protocol: 447, date: '2024-03-27'});
  const opened = await served();
  await opened.page.setInputFiles('#folder', client);
  const seen = await shown(opened.page);
  assert.equal(seen.facts.folderName, 'L2EU-P447-D20240327: the files disagree (see the problems)');
  assert.deepEqual(seen.problems, ['the folder name says protocol 447, the files say 152']);
  assert.deepEqual(seen.problems, expected.problems);
  const copied = JSON.parse(await copiedJson(opened.page));
  assert.equal(copied.folder, 'L2EU-P447-D20240327-P-230809/system');
  assert.deepEqual(facts(copied), facts(expected));
  assert.equal(await copiedEntry(opened.page), scannerDraftEntry(path.join(client, 'system'),
    'L2EU-P447-D20240327-P-230809/system'));
  await opened.context.close();
});

// Every way a script can read a Blob's bytes, wrapped before the page's own script runs:
// each read is recorded with the file it came from and how many bytes it asked for. A slice
// remembers its file. Nothing here times anything.
function recordReads() {
  const sourceOf = new WeakMap();
  const reads = [];
  window.l2biReads = reads;
  const record = (blob) => reads.push({
    file: blob instanceof File ? blob.name : sourceOf.get(blob) ?? '(a blob of no file)',
    whole: blob instanceof File,
    size: blob.size,
  });
  const slice = Blob.prototype.slice;
  Blob.prototype.slice = function (...args) {
    const part = slice.apply(this, args);
    sourceOf.set(part, this instanceof File ? this.name : sourceOf.get(this));
    return part;
  };
  for (const method of ['arrayBuffer', 'text', 'stream', 'bytes']) {
    const original = Blob.prototype[method];
    if (!original) continue;
    Blob.prototype[method] = function (...args) {
      record(this);
      return original.apply(this, args);
    };
  }
  for (const method of ['readAsArrayBuffer', 'readAsBinaryString', 'readAsDataURL', 'readAsText']) {
    const original = FileReader.prototype[method];
    FileReader.prototype[method] = function (blob, ...args) {
      record(blob);
      return original.call(this, blob, ...args);
    };
  }
  const OriginalResponse = Response;
  window.Response = function (body, ...args) {
    if (body instanceof Blob) record(body);
    return new OriginalResponse(body, ...args);
  };
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    if (blob instanceof File) record(blob);
    return createObjectURL.call(this, blob);
  };
}

// A client's system folder as it is dropped: encrypted files marked with two cipher numbers,
// files without the mark (short, empty, text), a marked file in a folder below it, which
// does not count, and a marked file of 3 GiB, sparse, of which only the head is on disk.
function systemFolder(name) {
  const dir = lay(`releases/${name}`, {
    'client/system/Engine.dll': 'engine_worked',
    'client/system/Core.dll': 'core_path',
    'client/system/l2.ini': marked('413'),
    'client/system/skillname-e.dat': marked('413', crypto.randomBytes(4096)),
    'client/system/systemmsg-e.dat': marked('121'),
    'client/system/readme.txt': Buffer.from('Lineage2Ver413 in ASCII is not the mark\r\n'),
    'client/system/short.dat': marked('413').subarray(0, 27),
    'client/system/empty.dat': Buffer.alloc(0),
    'client/system/maps/17_21.dat': marked('413'),
    'client/l2.exe': Buffer.from('MZ'),
  });
  const huge = path.join(dir, 'client/system/huge.dat');
  fs.writeFileSync(huge, marked('413'));
  fs.truncateSync(huge, 3 * 2 ** 30);
  return path.join(dir, 'client');
}

// The files of the system folder but the libraries, which are read whole.
const headFiles = ['l2.ini', 'skillname-e.dat', 'systemmsg-e.dat', 'readme.txt', 'short.dat',
  'empty.dat', 'huge.dat'];

async function checkCipherAndReads(page, client, t) {
  const seen = await shown(page);
  assert.equal(seen.facts.fileCipher, '121 ×1, 413 ×3');
  assert.equal(scannerFacts(client).facts['file cipher'].text, seen.facts.fileCipher);
  const expected = scannerJson(client);
  assert.deepEqual(expected.fileCiphers, {121: 1, 413: 3});
  const copied = JSON.parse(await copiedJson(page));
  assert.deepEqual(copied.fileCiphers, expected.fileCiphers);
  assert.deepEqual(facts(copied), facts(expected));

  const reads = await page.evaluate(() => window.l2biReads);
  const whole = reads.filter((read) => read.whole).map((read) => read.file).sort();
  assert.deepEqual(whole, ['Core.dll', 'Engine.dll'], 'only the libraries are read whole');
  const heads = reads.filter((read) => !read.whole);
  assert.deepEqual(heads.map((read) => read.file).sort(), [...headFiles].sort(),
    'each other file of the system folder once, and nothing below it');
  for (const read of heads) assert.ok(read.size <= 28, `${read.file}: ${read.size} bytes read`);
  t.diagnostic(`bytes read of the other files: ${heads.map((read) => `${read.file} ${read.size}`).join(', ')}`);
}

test('a picked client folder: the file cipher of its system folder, from the first 28 bytes of each file', async (t) => {
  const client = systemFolder('cipher_picked');
  t.after(() => fs.rmSync(path.dirname(client), {recursive: true, force: true}));
  const opened = await openPage(suite.browser, 'about:blank',
    {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.context.addInitScript(recordReads);
  await opened.page.goto(suite.site.origin + '/');
  await opened.page.setInputFiles('#folder', client);
  await checkCipherAndReads(opened.page, client, t);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a dropped system folder: the same count and the same reads', async (t) => {
  const client = systemFolder('cipher_dropped');
  t.after(() => fs.rmSync(path.dirname(client), {recursive: true, force: true}));
  const opened = await openPage(suite.browser, 'about:blank',
    {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.context.addInitScript(recordReads);
  await opened.page.goto(suite.site.origin + '/');
  const session = await opened.context.newCDPSession(opened.page);
  const box = await opened.page.locator('#drop').boundingBox();
  const data = {items: [], files: [path.join(client, 'system')], dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', {type, x: box.x + 20, y: box.y + 20, data});
  }
  await checkCipherAndReads(opened.page, path.join(client, 'system'), t);
  assert.equal(JSON.parse(await copiedJson(opened.page)).folder, 'system');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// Holds back, until the test lets them go, the reads of every slice of a file (the heads)
// and every digest: what the page shows before them is then seen for certain.
function holdHeadsAndDigests() {
  let letGo;
  const held = new Promise((resolve) => { letGo = resolve; });
  window.l2biLetGo = letGo;
  const slices = new WeakSet();
  const slice = Blob.prototype.slice;
  Blob.prototype.slice = function (...args) {
    const part = slice.apply(this, args);
    slices.add(part);
    return part;
  };
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    return slices.has(this) ? held.then(() => arrayBuffer.call(this)) : arrayBuffer.call(this);
  };
  // The digests are taken in the page's worker, or here where it can make none.
  const digest = SubtleCrypto.prototype.digest;
  SubtleCrypto.prototype.digest = function (...args) {
    return held.then(() => digest.apply(this, args));
  };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (...args) {
    held.then(() => post.apply(this, args));
  };
}

test('the release comes first; the digests and the file cipher follow it', async (t) => {
  const client = systemFolder('first_answer');
  t.after(() => fs.rmSync(path.dirname(client), {recursive: true, force: true}));
  const opened = await openPage(suite.browser, 'about:blank',
    {permissions: ['clipboard-read', 'clipboard-write']});
  await opened.context.addInitScript(holdHeadsAndDigests);
  const {page} = opened;
  await page.goto(suite.site.origin + '/');
  await page.setInputFiles('#folder', client);
  await page.locator('#result[aria-busy="true"]').waitFor({state: 'visible'});
  const first = await seenNow(page);
  const expected = scannerJson(client);
  // What the release line says for this client is the catalogue's answer, held in the rows
  // above; here it is only shown before the digests, and stays as it was shown.
  assert.ok(first.release, 'a release line before the digests');
  assert.equal(first.facts.protocol, '152');
  assert.equal(first.facts.fileCipher, 'reading the first bytes of 7 files…');
  assert.equal(first.facts.engineSha256, 'taking…');
  assert.equal(first.facts.coreSha256, 'taking…');
  assert.deepEqual([first.states.fileCipher, first.states.engineSha256], ['pending', 'pending']);
  assert.equal(first.downloadEnabled, true);
  assert.equal(first.copyEnabled, false, 'no JSON line before it is complete');
  assert.equal(first.entryEnabled, false, 'no catalogue entry before it is complete');
  assert.equal(await page.locator('details.json').isVisible(), false);
  // Announced already, with focus on the release.
  // The release by its name when it is settled, else what the heading says instead.
  const settled = expected.verdict === 'one' ||
    (expected.verdict === 'exact' && expected.releases.length === 1);
  assert.equal(await page.locator('#status').innerText(),
    `Result: ${settled ? releaseName(expected.releases[0]) : first.release}, protocol 152.`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'release-heading');

  await page.evaluate(() => window.l2biLetGo());
  const last = await shown(page);
  assert.equal(last.release, first.release);
  assert.equal(last.facts.fileCipher, '121 ×1, 413 ×3');
  assert.equal(last.facts.engineSha256, expected.libraries.engine.sha256);
  assert.equal(last.copyEnabled, true);
  assert.equal(last.entryEnabled, true);
  assert.deepEqual(facts(JSON.parse(await copiedJson(page))), facts(expected));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('the libraries\' own records: debug record, version strings and SHA-256, as the scanner and sha256sum give them', async () => {
  assert.ok(samplesDir && fs.existsSync(path.join(samplesDir, 'sample_engine.dll')),
    `the reader tests' sample libraries (host build) are missing: ${samplesDir}`);
  // The sample with a debug record and a version resource serves as the core: the engine's
  // facts come from the worked example, which has neither.
  const dir = lay('releases/records', {'Engine.dll': 'engine_worked',
    'Core.dll': fs.readFileSync(path.join(samplesDir, 'sample_engine.dll'))});
  const expected = scannerJson(dir);
  const sha256 = (name) => crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, name))).digest('hex');
  const opened = await served();
  await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(opened.page);
  const core = expected.libraries.core;
  const records = ['enginePdb', 'engineVersion', 'engineSha256', 'corePdb', 'coreVersion', 'coreSha256'];
  assert.deepEqual(Object.fromEntries(records.map((key) => [key, seen.facts[key]])), {
    enginePdb: undefined,  // the worked example has neither
    engineVersion: undefined,
    engineSha256: sha256('Engine.dll'),
    // The path's bytes as characters, the C1 controls among them written as \xHH.
    corePdb: `${core.pdbPath.replace(/[\u0080-\u009f]/g, (c) =>
      '\\x' + c.charCodeAt(0).toString(16).toUpperCase())}  (2014-05-13T16:53:20Z)`,
    coreVersion: 'FileVersion 1, 0, 0, 152 · ProductVersion 2.5 "Quoted" \\ Build · ' +
      'ProductName Sample Линейка 天堂',
    coreSha256: sha256('Core.dll'),
  });
  const scanner = scannerFacts(dir).facts;
  for (const key of records.filter((key) => seen.facts[key] !== undefined)) {
    assert.equal(seen.facts[key], scanner[seen.labels[key]].text, key);
  }
  assert.equal(core.debugTimestamp, 1400000000);
  assert.equal(core.sha256, sha256('Core.dll'));
  assert.deepEqual(facts(JSON.parse(await copiedJson(opened.page))), facts(expected));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('an engine alone: the core\'s records are left out', async () => {
  const dir = lay('releases/engine_alone', {'Engine.dll': 'engine_worked'});
  const opened = await served();
  await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll')]);
  const seen = await shown(opened.page);
  assert.deepEqual([seen.facts.corePdb, seen.facts.coreVersion, seen.facts.coreSha256],
    [undefined, undefined, undefined]);
  // Words about the files given: only the engine was, so neither the core nor the cipher
  // can be known, which is not to say the client lacks them.
  assert.equal(seen.facts.fileCipher,
    'not known: only the libraries were given, not the client\'s folder; give the folder to read it');
  assert.deepEqual(seen.problems, ['no Core.dll among the files given beside Engine.dll']);
  assert.equal(seen.causes.buildPath, 'no Core.dll among the files given beside Engine.dll');
  assert.deepEqual(facts(JSON.parse(await copiedJson(opened.page))), facts(asPageLine(scannerJson(dir))));
  await opened.context.close();
});

// A page served over plain http from another machine is not a secure context, and the
// browser gives it no Web Crypto: the page then takes no digests, and its JSON line is the
// scanner's without --hash. The host name is mapped to this machine's server, so the origin
// is a real insecure one.
test('served over plain http from another host: no digests, and the JSON line of a scan without --hash', async () => {
  const dir = lay('releases/insecure', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  const site = await startServer();
  const port = new URL(site.origin).port;
  const browser = await launchBrowser([`--host-resolver-rules=MAP l2bi-page.test 127.0.0.1:${port}`]);
  try {
    const origin = `http://l2bi-page.test:${port}`;
    const opened = await openPage(browser, origin + '/');
    assert.equal(await opened.page.evaluate(() => isSecureContext), false);
    await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
    const seen = await shown(opened.page);
    const notTaken = 'not taken: this browser gives the page no Web Crypto here';
    assert.equal(seen.facts.engineSha256, notTaken);
    assert.equal(seen.facts.coreSha256, notTaken);
    assert.equal(seen.facts.protocol, '152');
    // No clipboard API outside a secure context: the line shown, whole as it is short.
    const line = JSON.parse(await opened.page.locator('#json').textContent());
    const expected = scannerJson(dir, {hash: false});
    assert.ok(!('sha256' in expected.libraries.engine));
    assert.deepEqual(facts(line), facts(expected));
    assert.deepEqual(foreignRequests(opened.requests, origin), []);
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  } finally {
    await browser.close();
    site.server.close();
  }
});
