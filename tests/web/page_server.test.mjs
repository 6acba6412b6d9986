// The server's question on the page: "Your server's configuration" held against each client,
// as l2buildinfo-scan --server holds it (the same words, the same JSON member), a broken file
// said as the scanner says it, and the number box answering as --protocol does; from the
// keyboard, on a phone, and without a console error.
//
// The configuration files follow public servers' own: AllowedProtocolRevisions in
// Qvinticom/L2J_MOBIUS-2022 L2J_Mobius_CT_2.6_HighFive/dist/game/config/Server.ini
// @e85d2eaaa0eea6118afaa5f43baaced394e99cdc, and the Min/MaxProtocolRevision range in
// realratchet/L2JLisvus core/java/config/GameServer.properties
// @57f1435805b09da56f0804dbdee48afd24dc617b.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import path from 'node:path';
import {test} from 'node:test';

import {copiedJson, foreignRequests, lay, noProblemsInLibraries, openPage, scannerOutput, seenNow,
  shown, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();

const accepting = '\ufeff# Numbers of protocol revisions that server allows to connect.\r\n' +
  '# Delimiter is ;\r\nAllowedProtocolRevisions = 148 ;\\\r\n    152\r\n';
const refusing = '# High Five\nAllowedProtocolRevisions = 267;268;271;273\n';
const range = '! C4\nMinProtocolRevision = 656\nMaxProtocolRevision = 665\n';
const broken = '#\n#\nAllowedProtocolRevisions = 267;HighFive\n';

async function served(options = {}) {
  return openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write'], ...options});
}

// The scanner's lines for people labelled `label`, run in `dir` with --server `file`, so that
// it names the file as the page does.
function scannerLines(dir, file, label) {
  const out = scannerOutput(['--server', file, 'Engine.dll'], {cwd: dir});
  return out.split('\n').filter((line) => line.startsWith(`  ${label} `))
    .map((line) => line.slice(17));
}

function scannerLine(dir, file) {
  return JSON.parse(scannerOutput(['--json', '--hash', '--server', file, 'Engine.dll'], {cwd: dir}));
}

const verdicts = (page) => page.evaluate(() => Array.from(
  document.querySelectorAll('#server-verdicts li'), (item) => ({text: item.textContent, kind: item.className})));

test('a server\'s configuration is held against the client, in the scanner\'s words, and read again for the next', async () => {
  const dir = lay('server/verdicts', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'Server.ini': Buffer.from(accepting), 'HighFive.ini': Buffer.from(refusing),
    'GameServer.properties': Buffer.from(range)});
  const opened = await served();
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await shown(page);
  assert.equal(await page.locator('#server-block').isHidden(), true, 'no verdict before a file is given');
  const problemsBefore = (await seenNow(page)).problems;
  assert.deepEqual(problemsBefore, [noProblemsInLibraries]);

  const readerLoads = () => opened.requests.filter((url) => url.endsWith('l2bi_catalogue.js')).length;
  assert.equal(readerLoads(), 0, 'no reader of a person\'s own files before one is given');

  // Given after the client: the client is read again against it.
  await page.setInputFiles('#server-file', path.join(dir, 'Server.ini'));
  await page.locator('#server-verdicts li.accepts').waitFor();
  await shown(page);
  assert.equal(await page.locator('#server-note').innerText(),
    'Each client is held against Server.ini:3 AllowedProtocolRevisions = 148 ;152.');
  assert.deepEqual(await verdicts(page),
    scannerLines(dir, 'Server.ini', 'server').map((text) => ({text, kind: 'accepts'})));
  assert.deepEqual((await seenNow(page)).problems, problemsBefore);

  // A server that refuses it: the numbers it accepts, their releases, and a problem.
  await page.setInputFiles('#server-file', path.join(dir, 'HighFive.ini'));
  await page.locator('#server-verdicts li.refuses').waitFor();
  await shown(page);
  const refused = await verdicts(page);
  assert.deepEqual(refused,
    scannerLines(dir, 'HighFive.ini', 'server').map((text) => ({text, kind: 'refuses'})));
  assert.match(refused[0].text, /^refuses protocol 152: it accepts 267, 268, 271, 273, the numbers of /);
  assert.deepEqual((await seenNow(page)).problems,
    ['the server\'s configuration HighFive.ini refuses protocol 152']);

  // The range, and its JSON member held equal to the scanner's for the same file.
  await page.setInputFiles('#server-file', path.join(dir, 'GameServer.properties'));
  await page.locator('#server-verdicts li.refuses', {hasText: '656 to 665'}).waitFor();
  await page.locator('#copy-json:not([disabled])').waitFor();
  await shown(page);
  const copied = JSON.parse(await copiedJson(page));
  const expected = scannerLine(dir, 'GameServer.properties');
  assert.deepEqual(copied.server, expected.server);
  assert.equal(copied.server[0].at, 'GameServer.properties:2');
  assert.deepEqual(copied.server[0].range, [656, 665]);
  assert.deepEqual(copied.dateFits, expected.dateFits);
  assert.deepEqual(copied.problems, expected.problems);

  assert.equal(readerLoads(), 1, 'the module that reads it, loaded once');

  // And for the next client too.
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll')]);
  await page.locator('#server-verdicts li.refuses', {hasText: '656 to 665'}).waitFor();
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a configuration that cannot be used is said as the scanner says it, and none is in force', async () => {
  const dir = lay('server/broken', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'Server.ini': Buffer.from(accepting), 'broken.ini': Buffer.from(broken),
    'nothing.ini': Buffer.from('GameserverPort = 7777\n')});
  const opened = await served();
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await page.setInputFiles('#server-file', path.join(dir, 'Server.ini'));
  await page.locator('#server-verdicts li.accepts').waitFor();
  for (const file of ['broken.ini', 'nothing.ini']) {
    const run = spawnSync(process.env.L2BI_SCANNER, ['--server', file, 'Engine.dll'],
      {cwd: dir, encoding: 'utf8'});
    assert.equal(run.status, 2);
    assert.equal(run.stdout, '');
    const said = run.stderr.replace(/^l2buildinfo-scan: /, '').trimEnd();
    await page.setInputFiles('#server-file', path.join(dir, file));
    const note = page.locator('#server-note.error');
    await note.waitFor();
    assert.equal(await note.innerText(), `${said}. No server's configuration is in force.`);
    await page.locator('#server-block').waitFor({state: 'hidden'});
    await shown(page);
  }
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('the number box lists each number\'s releases as --protocol does, from the keyboard', async () => {
  const opened = await served();
  const {page} = opened;
  await page.locator('#protocol-numbers').focus();
  await page.keyboard.type('152, 2000000009');
  await page.keyboard.press('Enter');
  await page.locator('#protocol-answers article').nth(1).waitFor();
  const answers = await page.evaluate(() => Array.from(document.querySelectorAll('#protocol-answers article'),
    (article) => ({
      sentence: article.querySelector('h3').textContent,
      titles: Array.from(article.querySelectorAll('.candidate-title'), (title) => title.textContent),
      steps: Array.from(article.querySelectorAll('.next-steps li'), (step) => step.textContent),
    })));
  const lines = scannerOutput(['--protocol', '152,2000000009']).split('\n');
  const known = JSON.parse(scannerOutput(['--json', '--protocol', '152']));
  assert.equal(answers[0].sentence, lines[0]);
  assert.deepEqual(answers[0].titles, known.releases.map((release) =>
    `${release.line} · ${release.name}${release.regions.length ? ` (${release.regions.join(', ')})` : ''} · ${release.confidence}`));
  assert.equal(answers[1].sentence, 'protocol 2000000009 is not in the catalogue');
  assert.equal(answers[1].titles.length, 0);
  assert.equal(answers[1].steps.length, 1);
  assert.match(answers[1].steps[0], /Copy catalogue entry/);
  const status = page.locator('#protocol-status');
  assert.equal(await status.getAttribute('aria-live'), 'polite');
  assert.equal(await status.innerText(), `${lines[0]}; protocol 2000000009 is not in the catalogue.`);
  // Each release's window and sources, as the scanner lists them.
  const first = page.locator('#protocol-answers article').first().locator('li').first();
  assert.match(await first.innerText(), new RegExp(`built ${known.releases[0].window[0]} `));

  // A text that holds no number is said, and the box marked.
  await page.locator('#protocol-numbers').fill('152;273');
  await page.keyboard.press('Enter');
  await page.locator('#protocol-status.error').waitFor();
  assert.equal(await status.innerText(), '"152;273" is not a protocol number from 0 to 2147483647: ' +
    'type protocol numbers separated by commas, as 152, 273.');
  assert.equal(await page.locator('#protocol-numbers').getAttribute('aria-invalid'), 'true');
  assert.equal(await page.locator('#protocol-answers article').count(), 0);
  assert.deepEqual(opened.requests.filter((url) => url.endsWith('l2bi_catalogue.js')), [],
    'the main module answers from the catalogue in force');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('on a phone (375×667): the server\'s part keeps the page\'s width', async () => {
  const dir = lay('server/phone', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'Server.ini': Buffer.from(refusing)});
  const opened = await served({viewport: {width: 375, height: 667}, hasTouch: true, isMobile: true});
  const {page} = opened;
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await page.setInputFiles('#server-file', path.join(dir, 'Server.ini'));
  await page.locator('#server-verdicts li.refuses').waitFor();
  await page.locator('#protocol-numbers').fill('267, 746');
  await page.locator('#protocol-form button').tap();
  await page.locator('#protocol-answers article').nth(1).waitFor();
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    'nothing wider than the screen');
  const box = await page.locator('#protocol-numbers').boundingBox();
  assert.ok(box.width >= 150, `the number box is ${box.width} px wide`);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
