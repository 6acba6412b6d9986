// Libraries whose texts run to many megabytes: the page shows them cut, with their length,
// while "Download info.txt" and "Copy JSON" keep every byte; and when a result outgrows the
// tab's memory, the page says so in a sentence and still gives what it could make. The
// engines are the worked example's, grown here (nothing this large is kept in the tree).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {engineWithProtocolText} from './grown_library.mjs';
import {copiedJson, dllDir, downloadInfoTxt, facts, lay, noProblemsInLibraries, openPage,
  scannerInfoTxt, scannerJson, shown, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();
const kShownCharacters = 300;  // what the page shows of a long text
const kMiB = 1 << 20;

// A protocol text of `size` bytes: "Protocol 152 ", then `filler` up to the size.
function protocolText(size, filler) {
  const text = Buffer.alloc(size, filler);
  text.write('Protocol 152 ', 'latin1');
  return text;
}

// A client folder whose engine has `text` as its protocol text, beside the worked core;
// removed when test `t` ends, as it is large.
function clientWithText(t, folder, text) {
  const dir = lay(folder, {
    'Engine.dll': engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), text),
    'Core.dll': 'core_path',
  });
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  return dir;
}

const inAll = (characters) => `… (${characters.toLocaleString('en')} characters in all)`;

test('a protocol text of 32 MiB is shown cut with its length; Download and Copy JSON keep every byte', async (t) => {
  const text = protocolText(32 * kMiB, 'x');
  const dir = clientWithText(t, 'large/text_32mib', text);
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(page);
  assert.equal(seen.facts.protocol, '152');
  // The text in its quotes: its first characters, then how many there are in all.
  assert.equal(seen.facts.protocolText,
    `"${text.toString('latin1', 0, kShownCharacters - 1)}${inAll(text.length + 2)}`);
  assert.deepEqual(seen.problems, [noProblemsInLibraries]);
  assert.equal(seen.facts.buildPath, 'D:\\work\\src\\Inc\\UnTemplate.h');

  // The JSON line in its <details> is cut too; the page as a whole stays small.
  const jsonShown = await page.locator('#json').textContent();
  assert.match(jsonShown, /^\{"folder":"","engine":"Engine\.dll","core":"Core\.dll","protocolText":"Protocol 152 x+… \([\d,]+ characters in all\)$/);
  assert.ok(await page.evaluate(() => document.documentElement.outerHTML.length) < 64 * 1024,
    'no long text in the page itself');

  assert.deepEqual(await downloadInfoTxt(page), scannerInfoTxt(dir));
  const copied = await copiedJson(page);
  assert.equal(copied.length, Number(/\(([\d,]+) characters in all\)$/.exec(jsonShown)[1].replaceAll(',', '')));
  assert.deepEqual(facts(JSON.parse(copied)), facts(scannerJson(dir)));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// A text of control bytes becomes six characters each in JSON ("\u0001"): for 255 MiB of
// them the JSON line needs more than the 2 GB a WebAssembly module may grow to, and the C++
// code that makes it meets a real std::bad_alloc. The rest of the result still stands.
test('a JSON line larger than the tab\'s memory: a sentence, not a number; the facts and info.txt are still given', async (t) => {
  const text = protocolText(255 * kMiB, 0x01);
  const dir = clientWithText(t, 'large/text_255mib', text);
  const expectedInfoTxt = scannerInfoTxt(dir);
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  // Making a gigabyte of JSON escapes before memory runs out takes a while.
  const seen = await shown(page, 240000);
  assert.equal(seen.facts.protocol, '152');
  // Each control byte is shown as \x01: four characters.
  assert.ok(seen.facts.protocolText.startsWith('"Protocol 152 \\x01\\x01'), seen.facts.protocolText.slice(0, 40));
  assert.ok(seen.facts.protocolText.endsWith(inAll(13 + (text.length - 13) * 4 + 2)),
    seen.facts.protocolText.slice(-60));
  const note = await page.locator('#action-note').innerText();
  assert.equal(note, 'This tab ran out of memory making the JSON line: a web page has far less ' +
    'memory than a program has. l2buildinfo-scan reads the same files without that limit.');
  assert.equal(await page.locator('#copy-json').isEnabled(), false);
  assert.equal(await page.locator('details.json').isVisible(), false);
  assert.deepEqual(await downloadInfoTxt(page), expectedInfoTxt);

  // The module lives on after running out of memory: the next client is read in full.
  const worked = lay('large/worked_after', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  await page.setInputFiles('#files', [path.join(worked, 'Engine.dll'), path.join(worked, 'Core.dll')]);
  await page.locator('#facts [data-key="protocolText"] dd', {hasText: /^"Protocol 152"$/}).waitFor();
  assert.equal(await page.locator('#action-note').innerText(), '');
  assert.equal(await page.locator('#copy-json').isEnabled(), true);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
