// Texts read from files cannot turn what the page shows around: a direction control in a
// catalogue's source or an engine's product name is shown written out, as the scanner writes
// it, while the JSON keeps it as a JSON escape; and a catalogue in force that breaks the
// catalogue's rules is used with a notice of each fault, as the scanner warns of them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {copiedJson, dllDir, lay, openPage, samplesDir, scannerJson, scannerOutput, shown,
  suiteSetUp} from './harness.mjs';
import {engineWithProtocolText} from './grown_library.mjs';

const suite = suiteSetUp();

// U+202E RIGHT-TO-LEFT OVERRIDE, and how the page and the scanner write out its UTF-8.
const override = '\u202e';
const overrideShown = '\\xE2\\x80\\xAE';

// An entry for protocol 99999 with a source that reads "https://a.example/exe.png" when shown
// as it is, and one that cannot be located.
const catalogue = '[[release]]\nline = "Main"\nname = "Mirrored"\nprotocols = [99999]\n' +
  `confidence = "low"\nsources = ["https://a.example/${override}gnp.exe", "javascript:alert(1)"]\n`;

// The JSON panel's text, once its details are open.
async function jsonPanel(page) {
  await page.locator('details.json summary').click();
  return page.locator('#json').textContent();
}

test('a catalogue\'s source with a direction override: shown written out, kept in the JSON, its faults a notice', async () => {
  const dir = lay('direction/catalogue', {
    'Engine.dll': engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from('Protocol 99999')),
    'Core.dll': 'core_path', 'releases.toml': Buffer.from(catalogue)});
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'releases.toml')]);
  await page.locator('#catalogue').waitFor();
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(page);
  assert.equal(seen.release, 'Main · Mirrored · low confidence');

  // The faults the scanner finds in the file, each a line of the notice, as the scanner
  // writes them (it names the file as the page does when run beside it).
  const faults = scannerOutput(['--check-catalogue', 'releases.toml'], {cwd: dir}).split('\n').filter(Boolean);
  assert.equal(faults.length, 1);
  assert.match(faults[0], /^releases\.toml:6: source "javascript:alert\(1\)"/);
  assert.equal(await page.locator('#catalogue-warnings').isVisible(), true);
  assert.match(await page.locator('#catalogue-warning-lead').innerText(), /^In force, but not checked: /);
  assert.deepEqual(await page.locator('#catalogue-warning-list li').allInnerTexts(), faults);

  // The source reads in the order of its bytes, and neither is a link.
  assert.deepEqual(seen.sources, [`https://a.example/${overrideShown}gnp.exe`, 'javascript:alert(1)']);
  assert.deepEqual(seen.links, []);
  const resultText = await page.locator('#result').innerText();
  assert.ok(!resultText.includes(override), 'no override left in what the page shows');

  // The JSON keeps the character, as a JSON escape, and the panel shows the line copied.
  const copied = await copiedJson(page);
  assert.ok(copied.includes('https://a.example/\\u202egnp.exe'), copied);
  assert.equal(JSON.parse(copied).releases[0].sources[0], `https://a.example/${override}gnp.exe`);
  assert.equal(await jsonPanel(page), copied);
  const expected = scannerJson(path.join(dir, 'Engine.dll'), {catalogue: path.join(dir, 'releases.toml')});
  assert.deepEqual(JSON.parse(copied).releases, expected.releases);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('an engine\'s product name with a direction override: the facts and the JSON panel read in order', async () => {
  // The reader sample's ProductName, "Sample Линейка 天堂", with its "Л" (UTF-16 041B) made U+202E.
  const engine = fs.readFileSync(path.join(samplesDir, 'sample_engine.dll'));
  const at = engine.indexOf(Buffer.from('Sample \u041b', 'utf16le'));
  assert.ok(at > 0);
  engine.writeUInt16LE(0x202E, at + 2 * 'Sample '.length);
  const dir = lay('direction/product', {'Engine.dll': engine});
  const expected = scannerJson(path.join(dir, 'Engine.dll'));
  assert.equal(expected.libraries.engine.productName, `Sample ${override}инейка 天堂`);

  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll')]);
  const seen = await shown(page);
  assert.ok(seen.facts.engineVersion.includes(`ProductName Sample ${overrideShown}инейка 天堂`),
    seen.facts.engineVersion);
  assert.ok(!(await page.locator('#result').innerText()).includes(override));
  // The scanner's text writes it out the same way.
  assert.ok(scannerOutput([path.join(dir, 'Engine.dll')]).includes(`ProductName Sample ${overrideShown}`));
  const panel = await jsonPanel(page);
  assert.equal(panel, await copiedJson(page));
  assert.ok(panel.includes('"productName":"Sample \\u202eинейка 天堂"'), panel);
  assert.deepEqual(JSON.parse(panel).libraries, expected.libraries);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a byte the page once showed as \\x7F in the JSON panel: the panel shows the JSON it copies', async () => {
  const dir = lay('direction/delete', {
    'Engine.dll': engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from('Protocol 152 \x7F\x85', 'latin1')),
    'Core.dll': 'core_path'});
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(page);
  assert.equal(seen.facts.protocolText, '"Protocol 152 \\x7F\\x85"');
  const panel = await jsonPanel(page);
  assert.equal(panel, await copiedJson(page));
  assert.ok(panel.includes('"protocolText":"Protocol 152 \\u007f\\u0085"'), panel);
  assert.equal(JSON.parse(panel).protocolText, 'Protocol 152 \x7F\x85');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a failure the page did not foresee is said with what the browser said of it, a direction control written out', async () => {
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  // As the browser reports a file that changed after it was picked.
  await page.evaluate((name) => self.l2biPage.fail(new DOMException(
    `A requested file ${name} could not be read`, 'NotReadableError')), `${override}gnp.exe`);
  await page.locator('#status', {hasText: 'Something went wrong'}).waitFor();
  assert.equal(await page.locator('#status').textContent(),
    `Something went wrong reading the files: NotReadableError: A requested file ${overrideShown}gnp.exe ` +
    'could not be read. l2buildinfo-scan reads the same files and may say more.');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
