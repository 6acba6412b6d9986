// The page's words agree with themselves: what it says of the file cipher says what was given
// (a folder, in an archive or not, or the libraries alone) and the problems say no more; one
// release's heading names its confidence as such, with one sentence under it; and on a phone
// "Copy catalogue entry" stands with the step that says what it gives.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import path from 'node:path';
import {test} from 'node:test';

import {dllDir, lay, openPage, scannerJson, shown, suiteSetUp} from './harness.mjs';
import {engineWithProtocolText} from './grown_library.mjs';

const suite = suiteSetUp();

const folderCipher = 'none: no file in the client\'s folder carries a cipher mark';

test('the file cipher of the libraries alone: said of the folder given, the archive, and the files picked', async () => {
  const dir = lay('words/cipher', {'given/system/Engine.dll': 'engine_worked', 'given/system/Core.dll': 'core_path'});
  const zip = path.join(dir, 'given.zip');
  const run = spawnSync('python3', [process.env.L2BI_ARCHIVE_OF, 'zip', zip, path.join(dir, 'given')],
    {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stderr);
  const system = path.join(dir, 'given/system');
  const rows = [
    {name: 'the system folder', input: '#folder', given: system, fileCipher: folderCipher,
      noProblems: 'None: every fact was read.'},
    {name: 'a zip of it', input: '#files', given: zip, fileCipher: folderCipher,
      noProblems: 'None: every fact was read.'},
    {name: 'the two libraries picked', input: '#files',
      given: [path.join(system, 'Engine.dll'), path.join(system, 'Core.dll')],
      fileCipher: 'not known: only the libraries were given, not the client\'s folder; give the folder to read it',
      noProblems: 'None in the libraries given; the file cipher needs the client\'s folder.'},
  ];
  const opened = await openPage(suite.browser, 'about:blank');
  for (const row of rows) {
    await opened.page.goto(suite.site.origin + '/');
    await opened.page.setInputFiles(row.input, row.given);
    const seen = await shown(opened.page);
    assert.equal(seen.facts.fileCipher, row.fileCipher, row.name);
    assert.deepEqual(seen.problems, [row.noProblems], row.name);
  }
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// The worked engine with protocol 746, linked in 2007: Interlude and nothing else.
function interlude() {
  const engine = engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from('Protocol 746'));
  engine.writeUInt32LE(1181908800, engine.readUInt32LE(0x3C) + 8);  // TimeDateStamp: 2007-06-15
  return engine;
}

test('one release: its heading says "high confidence", and one sentence, its reason, stands under it', async () => {
  const dir = lay('words/heading', {'Engine.dll': interlude(), 'Core.dll': 'core_path'});
  const expected = scannerJson(dir);
  assert.equal(expected.verdict, 'one');
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(opened.page);
  assert.equal(seen.release, `Main · Interlude · ${expected.releases[0].confidence} confidence`);
  assert.equal(await opened.page.locator('#release-sentence').isVisible(), false);
  assert.equal(seen.reason, expected.releases[0].reason);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('on a phone, "Copy catalogue entry" stands with the step that says what it gives', async () => {
  const engine = engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), Buffer.from('Protocol 99999'));
  const dir = lay('words/phone', {'Engine.dll': engine, 'Core.dll': 'core_path'});
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {viewport: {width: 375, height: 667}, hasTouch: true, isMobile: true});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await shown(page);
  const step = page.locator('#next-steps li', {hasText: '"Copy catalogue entry" gives'});
  assert.equal(await step.count(), 1);
  assert.equal(await step.locator('#copy-entry').count(), 1, 'the button is in that step');
  const stepBox = await step.boundingBox();
  const button = await page.locator('#copy-entry').boundingBox();
  assert.ok(button.y >= stepBox.y && button.y + button.height <= stepBox.y + stepBox.height + 1,
    `the button at ${button.y} px, the step from ${stepBox.y} to ${stepBox.y + stepBox.height} px`);
  assert.ok(button.x >= 0 && button.x + button.width <= 375, 'on the screen');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));

  // A client one release settles has no next step: the button stands with the others again.
  const settled = lay('words/phone_settled', {'Engine.dll': interlude(), 'Core.dll': 'core_path'});
  await page.setInputFiles('#files', [path.join(settled, 'Engine.dll'), path.join(settled, 'Core.dll')]);
  await page.locator('#release-heading', {hasText: 'Interlude'}).waitFor();
  await shown(page);
  assert.equal(await page.locator('#next-steps li').count(), 0);
  assert.equal(await page.locator('#result .actions #copy-entry').count(), 1);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
