// A user's own catalogue: a releases.toml dropped or chosen is in force for the tab, checked
// exactly as the scanner checks it (the same FILE:LINE: errors), read by a module of its own
// that the page loads only then, so that its first load stays small.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';

import {asPageLine, copiedJson, dllDir, drop, facts, foreignRequests, lay, openPage, pageDir,
  scannerErrors, scannerJson, scannerOutput, seenNow, shown, suiteSetUp} from './harness.mjs';
import {engineWithProtocolText} from './grown_library.mjs';

const suite = suiteSetUp();

const myBuild = '[[release]]\nline = "Main"\nname = "My Build"\nprotocols = [99999]\n' +
  'built = ["2014-01-01", "2014-12-31"]\nconfidence = "low"\nsources = ["https://example.com/notes: mine"]\n';

// The worked example's engine with protocol 99999, which no built-in entry holds.
const unknownEngine = () =>
  engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from('Protocol 99999', 'latin1'));

const builtIn = () => scannerOutput(['--list-releases', '--json']).split('\n').filter(Boolean).length;

test('a releases.toml given on its own is in force for the tab: the last client is read again against it', async () => {
  const dir = lay('catalogue/in_force', {'Engine.dll': unknownEngine(), 'Core.dll': 'core_path',
    'releases.toml': Buffer.from(myBuild), 'later/Engine.dll': unknownEngine()});
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  assert.equal((await shown(page)).release, 'Not in the catalogue');
  assert.deepEqual(opened.requests.filter((url) => url.endsWith('l2bi_catalogue.js')), [],
    'no TOML reader until a catalogue is given');

  await page.setInputFiles('#files', [path.join(dir, 'releases.toml')]);
  await page.locator('#result[aria-busy="false"]', {hasText: 'My Build'}).waitFor();
  const inForce = `In force in this tab: the ${builtIn()} built-in releases, then 1 from releases.toml.`;
  assert.equal(await page.locator('#catalogue').innerText(), inForce);
  const seen = await seenNow(page);
  assert.equal(seen.release, 'Main · My Build · low confidence');
  assert.equal(seen.reason, 'protocol 99999 and built 2014-05-13, inside 2014-01-01 … 2014-12-31');
  assert.deepEqual(seen.links.map((link) => link.href), ['https://example.com/notes']);
  // The scanner given the same file says the same.
  const expected = scannerJson(path.join(dir, 'Engine.dll'), {hash: true, catalogue: path.join(dir, 'releases.toml')});
  assert.deepEqual(facts(JSON.parse(await copiedJson(page))), facts(asPageLine(expected)));
  assert.equal(opened.requests.filter((url) => url.endsWith('l2bi_catalogue.js')).length, 1);

  // And for the next client too, for as long as the tab is open.
  await page.setInputFiles('#files', [path.join(dir, 'later/Engine.dll')]);
  await page.locator('#result[aria-busy="false"]').waitFor();
  await page.locator('#release-heading', {hasText: 'My Build'}).waitFor();
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a catalogue dropped with the client\'s folder is put in force first, then the client is read', async () => {
  const dir = lay('catalogue/dropped', {'client/system/Engine.dll': unknownEngine(),
    'client/system/Core.dll': 'core_path', 'mine.toml': Buffer.from(myBuild)});
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  await drop(opened, [path.join(dir, 'mine.toml'), path.join(dir, 'client')]);
  const seen = await shown(opened.page);
  assert.equal(seen.release, 'Main · My Build · low confidence');
  assert.match(await opened.page.locator('#catalogue').innerText(), /, then 1 from mine\.toml\.$/);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// Broken catalogues: each refused with the line the scanner prints for the same file, without
// its name's prefix; nothing of the hand-over is read, and the catalogue in force stays.
const broken = [
  {name: 'a misspelt key', text: '[[release]]\nline = "Main"\nnmae = "x"\n'},
  {name: 'not TOML', text: '[[release]\nline = "Main"\n'},
  {name: 'a protocol that is no number',
    text: '[[release]]\nline = "Main"\nname = "x"\nprotocols = ["152"]\nconfidence = "low"\nsources = ["a"]\n'},
  {name: 'an entry without sources',
    text: '[[release]]\nline = "Main"\nname = "x"\nprotocols = [152]\nconfidence = "low"\n'},
  {name: 'a key outside any entry', text: 'release_date = 2024-01-01\n'},
  // The key's name in the error reads in the order of its bytes, as the scanner writes it.
  {name: 'a key with a direction override', text: '[[release]]\nline = "Main"\n"n\u202eame" = "x"\n'},
];

for (const row of broken) {
  test(`a broken catalogue is refused with the scanner's FILE:LINE: error: ${row.name}`, async () => {
    const dir = lay(`catalogue/broken_${row.name.replace(/\W+/g, '_')}`, {
      'good.toml': Buffer.from(myBuild), 'releases.toml': Buffer.from(row.text),
      'Engine.dll': unknownEngine()});
    const scanner = scannerErrors(['--catalogue', 'releases.toml', '--list-releases'], dir);
    assert.equal(scanner.status, 2);
    const message = scanner.stderr.replace(/^l2buildinfo-scan: /, '').trimEnd();
    assert.match(message, /^releases\.toml:\d+: /);

    const opened = await openPage(suite.browser, suite.site.origin + '/');
    const {page} = opened;
    await page.setInputFiles('#files', [path.join(dir, 'good.toml')]);
    await page.locator('#catalogue').waitFor();
    await page.setInputFiles('#files', [path.join(dir, 'releases.toml'), path.join(dir, 'Engine.dll')]);
    await page.locator('#status.error').waitFor();
    assert.equal(await page.locator('#status').innerText(), message);
    assert.equal(await page.locator('#result').isVisible(), false);
    // The good one is still in force.
    assert.match(await page.locator('#catalogue').innerText(), /, then 1 from good\.toml\.$/);
    await page.setInputFiles('#files', [path.join(dir, 'Engine.dll')]);
    assert.equal((await shown(page)).release, 'Main · My Build · low confidence');
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  });
}

test('a catalogue larger than the scanner reads is refused unread, as the scanner refuses it', async () => {
  const dir = lay('catalogue/huge', {});
  const huge = path.join(dir, 'releases.toml');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 16 * 1024 * 1024 + 1);
  const scanner = scannerErrors(['--catalogue', 'releases.toml', '--list-releases'], dir);
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  await opened.page.setInputFiles('#files', [huge]);
  await opened.page.locator('#status.error').waitFor();
  assert.equal(await opened.page.locator('#status').innerText(),
    scanner.stderr.replace(/^l2buildinfo-scan: /, '').trimEnd());
  assert.deepEqual(opened.requests.filter((url) => url.endsWith('l2bi_catalogue.js')), [],
    'nothing to parse: the TOML reader is not loaded');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// The goal: under 300 KB. Each client's answer says whether a server's configuration accepts
// it and what an edited protocol text's date fits (about 24 KB of the main module); the page's
// scripts and the main module's loader are compressed at build (about 27 KB and 9 KB less):
// 296 KB. The readers of a person's own files stay out of it.
test('the first load carries no TOML reader and weighs under 300 KB; the catalogue module loads from disk too', async () => {
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  await opened.page.waitForFunction(() => typeof createL2bi === 'function');
  await opened.page.waitForLoadState('networkidle');
  const loaded = opened.requests.map((url) => new URL(url).pathname.slice(1) || 'index.html');
  assert.deepEqual([...loaded].sort(), ['app.js', 'index.html', 'l2bi.js', 'style.css']);
  const weight = loaded.reduce((sum, name) => sum + fs.statSync(path.join(pageDir, name)).size, 0);
  assert.ok(weight < 300 * 1000, `the first load is ${weight} bytes`);
  await opened.context.close();

  // Opened from disk, where a page may fetch nothing: the module is a script like the others.
  const dir = lay('catalogue/from_disk', {'Engine.dll': unknownEngine(), 'releases.toml': Buffer.from(myBuild)});
  const fromDisk = await openPage(suite.browser, pathToFileURL(path.join(pageDir, 'index.html')).href);
  await fromDisk.page.setInputFiles('#files', [path.join(dir, 'releases.toml'), path.join(dir, 'Engine.dll')]);
  assert.equal((await shown(fromDisk.page)).release, 'Main · My Build · low confidence');
  assert.deepEqual(foreignRequests(fromDisk.requests, pathToFileURL(pageDir).href), []);
  assert.deepEqual(fromDisk.errors, []);
  await fromDisk.context.close();
});
