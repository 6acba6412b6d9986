// Archives given to the page: read by the archive module, which the page loads only then;
// each client inside listed as l2buildinfo-scan lists it for the same archive, in its order,
// with its answer and JSON line; an archive told by its bytes whatever its name; a damaged
// archive a line of its own beside the clients it still gave.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {copiedJson, copiedLines, dllDir, downloadInfoTxt, expectedLine, foreignRequests, lay,
  listed, openPage, pageDir, scannerErrors, scannerInfoTxt, scannerJsonLines, seenNow, suiteSetUp,
  workDir} from './harness.mjs';

const suite = suiteSetUp();
const archiveOf = process.env.L2BI_ARCHIVE_OF;

// Two clients and a folder that is none, the worked example's system folder named last.
const packed = {
  'pack/x/system/Engine.dll': 'engine_worked',
  'pack/x/system/Core.dll': 'core_path',
  'pack/a/system/ENGINE.DLL': 'engine_label',
  'pack/docs/readme.txt': Buffer.from('no client here\n'),
};

// An archive of `format` at `output` holding every file below `folder`.
function archive(format, output, folder) {
  const run = spawnSync('python3', [archiveOf, format, output, folder], {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stderr);
  return output;
}

// The clients to pack, beside a folder `given` holding one more client.
const packedBesideFolder = (name) => lay(name, {
  ...packed,
  'given/b/system/Engine.dll': 'engine_push59',
  'given/b/system/Core.dll': 'core_path',
});

// The scanner's line as the page gives it: every path under the folder the archive is in. Its
// words are the scanner's: the page reads a folder inside an archive whole, as the scanner does.
function asGiven(line, prefix) {
  const strip = (value) => (value === null ? null : value.slice(prefix.length));
  return {...line, folder: strip(line.folder), engine: strip(line.engine),
    core: strip(line.core), archive: strip(line.archive)};
}

// The requests the page made for the archive module.
function moduleRequests(requests) {
  return requests.filter((url) => url.endsWith('/l2bi_archive.js')).length;
}

test('a zip and a 7z given: their clients listed as the scanner lists them, the module loaded once', async () => {
  const dir = lay('archives/formats', packed);
  const zip = archive('zip', path.join(dir, 'clients.zip'), path.join(dir, 'pack'));
  const sevenZip = archive('7z', path.join(dir, 'clients.7z'), path.join(dir, 'pack'));
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.locator('#drop').waitFor();
  assert.equal(moduleRequests(opened.requests), 0, 'not loaded with the page');

  for (const given of [zip, sevenZip]) {
    const expected = scannerJsonLines(given);
    assert.equal(expected.length, 2);
    assert.equal(expected[0].archive, given);
    await page.setInputFiles('#files', given);
    // The list before stays until this archive's first line comes.
    await page.locator('#client-rows th', {hasText: `${path.basename(given)}: `}).first().waitFor();
    await page.locator('#clients[aria-busy="false"]').waitFor();
    assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, dir + '/')), given);
    assert.equal(await page.locator('#status').innerText(),
      `2 clients read; ${expected.every((line) => line.problems.length > 0) ?
        'all of them have problems.' : '1 of them has problems.'}`);
    // The second client is the worked example, read from the archive as from its folder.
    assert.equal(expected[1].folder, `${given}: x/system`);
    await page.locator('#client-rows tr').nth(1).locator('button').click();
    const seen = await seenNow(page);
    assert.equal(seen.release, expectedLine(expected[1], dir + '/').release);
    assert.deepEqual(JSON.parse(await copiedJson(page)), asGiven(expected[1], dir + '/'));
    assert.deepEqual(await downloadInfoTxt(page), scannerInfoTxt(path.join(dir, 'pack/x/system')));
    const lines = await copiedLines(page);
    assert.deepEqual(lines.split('\n').slice(0, -1).map((line) => JSON.parse(line)),
      expected.map((line) => asGiven(line, dir + '/')));
  }
  assert.equal(moduleRequests(opened.requests), 1, 'loaded once, at the first archive');
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('an archive is told by its bytes; in a folder given, archives are left as the scanner leaves them', async () => {
  const dir = packedBesideFolder('archives/folder');
  // A zip with a name that does not say so.
  const renamed = archive('zip', path.join(dir, 'given/a-backup.bin'), path.join(dir, 'pack'));
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const expected = scannerJsonLines(renamed);
  assert.equal(expected.length, 2);
  await opened.page.setInputFiles('#files', renamed);
  await opened.page.locator('#clients[aria-busy="false"]').waitFor();
  assert.deepEqual(await listed(opened.page), expected.map((line) => expectedLine(line, dir + '/given/')));
  assert.deepEqual((await listed(opened.page)).map((line) => line.place),
    ['a-backup.bin: a/system', 'a-backup.bin: x/system']);

  // A folder search reads archives only when asked (-z); the page reads the folder's clients.
  const inFolder = scannerJsonLines(path.join(dir, 'given'));
  assert.deepEqual(inFolder.map((line) => line.folder), [path.join(dir, 'given/b/system')]);
  await opened.page.setInputFiles('#folder', path.join(dir, 'given'));
  await opened.page.locator('#clients').waitFor({state: 'hidden'});
  await opened.page.locator('#result[aria-busy="false"]').waitFor();
  assert.equal((await seenNow(opened.page)).release, expectedLine(inFolder[0], dir + '/').release);
  assert.equal(moduleRequests(opened.requests), 1);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('the archive worker made while the file dialog is open: let go when no archive was given, made again for one', async () => {
  const dir = packedBesideFolder('archives/prepared');
  const zip = archive('zip', path.join(dir, 'clients.zip'), path.join(dir, 'pack'));
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  const workers = () => opened.requests.filter((url) => url.endsWith('/archive_worker.js')).length;
  const pick = async (button, given) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
    await chooser.setFiles(given);
  };

  await pick('#pick-folder', path.join(dir, 'given'));
  await page.locator('#result[aria-busy="false"]').waitFor();
  const inFolder = scannerJsonLines(path.join(dir, 'given'));
  assert.equal((await seenNow(page)).release, expectedLine(inFolder[0], dir + '/').release);
  assert.equal(workers(), 1, 'made when the dialog opened');

  // The worker made for the folder was let go: the zip is read by a new one, not in the page.
  const expected = scannerJsonLines(zip);
  await pick('#pick-files', zip);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, dir + '/')));
  assert.equal(workers(), 2);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a damaged archive: the clients before the damage, then its problem as the scanner says it', async () => {
  const dir = lay('archives/damaged', packed);
  const whole = fs.readFileSync(archive('zip', path.join(workDir, 'archives/whole.zip'), path.join(dir, 'pack')));
  const cut = path.join(dir, 'cut.zip');
  fs.writeFileSync(cut, whole.subarray(0, Math.floor(whole.length * 0.6)));
  const notArchive = path.join(dir, 'notes.zip');
  fs.writeFileSync(notArchive, 'PK\x03\x04 but nothing after it\n');
  for (const [given, clients] of [[cut, null], [notArchive, 0]]) {
    const expected = scannerJsonLines(given);
    if (clients !== null) assert.equal(expected.length, clients);
    const {status, stderr} = scannerErrors([given]);
    assert.equal(status, 1);
    const problems = stderr.split('\n').filter((line) => line.startsWith(`l2buildinfo-scan: ${given}: `))
      .map((line) => line.slice('l2buildinfo-scan: '.length));
    assert.ok(problems.length > 0, stderr);

    const opened = await openPage(suite.browser, suite.site.origin + '/');
    await opened.page.setInputFiles('#files', given);
    await opened.page.locator('#clients[aria-busy="false"]').waitFor();
    const rows = await listed(opened.page);
    assert.deepEqual(rows.slice(0, expected.length), expected.map((line) => expectedLine(line, dir + '/')));
    assert.deepEqual(rows.slice(expected.length).map((row) => `${dir}/${row.place}: ${row.release}`), problems);
    const status2 = await opened.page.locator('#status').innerText();
    assert.match(status2, /1 archive has problems of its own\.$/);
    assert.equal(await opened.page.evaluate(() => document.activeElement.id), 'clients-title');
    assert.deepEqual(opened.errors, []);
    await opened.context.close();
  }
});

// A client kept as it is kept for real: an archive of gigabytes, its system folder last.
function largeArchive(format, output, size) {
  const run = spawnSync('python3', [path.join(path.dirname(archiveOf), 'large_client_archive.py'),
    format, output, String(size), path.join(dllDir, 'engine_worked.dll'),
    path.join(dllDir, 'core_path.dll')], {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stderr);
  return output;
}

test('a zip64 and a tar past 4 GiB: read in the worker a part at a time, listed as the scanner lists them', async () => {
  const dir = path.join(workDir, 'archives/large');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  for (const format of ['zip', 'tar']) {
    const given = largeArchive(format, path.join(dir, `client.${format}`), 4.6e9);
    assert.ok(fs.statSync(given).size > 2 ** 32);
    const expected = scannerJsonLines(given);
    assert.equal(expected.length, 1);
    await opened.page.setInputFiles('#files', given);
    // The list of the archive before is done too: this one's line first.
    await opened.page.locator('#client-rows th', {hasText: `client.${format}: `}).waitFor({timeout: 60000});
    await opened.page.locator('#clients[aria-busy="false"]').waitFor();
    assert.deepEqual(await listed(opened.page), expected.map((line) => expectedLine(line, dir + '/')), format);
    assert.equal(expected[0].problems.length, 0);
    assert.equal(await opened.page.locator('#status').innerText(), '1 client read, none with problems.');
    assert.ok(await opened.page.locator('#archive-progress').isHidden(), 'no progress once read');
    fs.rmSync(given);
  }
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('an archive that takes a while: its progress shown, and stopped with the button as the list says', async () => {
  const dir = lay('archives/stopped', packed);
  // A tar of 1.5 GB compressed with xz, which must be unpacked to be read through.
  const slow = largeArchive('tar', path.join(dir, 'slow.tar'), 1.5e9);
  const xz = spawnSync('xz', ['-0', '-T0', '-f', slow]);
  assert.equal(xz.status, 0, String(xz.stderr));
  const small = archive('zip', path.join(dir, 'clients.zip'), path.join(dir, 'pack'));
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  await page.setInputFiles('#files', slow + '.xz');
  await page.locator('#archive-progress').waitFor();
  await page.locator('#clients-progress', {hasText: /^Reading the archive slow\.tar\.xz: .* of /}).waitFor();
  assert.ok(await page.locator('#archive-read').evaluate((bar) => bar.max > 0 && bar.value <= bar.max));
  await page.locator('#stop-archive').focus();
  await page.keyboard.press('Enter');
  await page.locator('#clients[aria-busy="false"]').waitFor();
  assert.deepEqual(await listed(page), [{place: 'slow.tar.xz',
    release: 'its reading was stopped before the end: no client in it is listed',
    protocol: undefined, built: undefined, problems: undefined}]);
  assert.equal(await page.locator('#status').innerText(), 'No client read. 1 archive has problems of its own.');
  assert.ok(await page.locator('#archive-progress').isHidden());

  // The next archive is read by a worker of its own.
  await page.setInputFiles('#files', small);
  await page.locator('#status', {hasText: '2 clients read'}).waitFor();
  assert.deepEqual(await listed(page), scannerJsonLines(small).map((line) => expectedLine(line, dir + '/')));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// A page with no Web Crypto (served over plain http from another machine) still gives an
// archive's digests: the archive module takes them as it unpacks the libraries.
test('without the browser\'s Web Crypto: an archive\'s clients with their digests, as the scanner gives them', async () => {
  const dir = lay('archives/no_web_crypto', packed);
  const given = archive('zip', path.join(dir, 'clients.zip'), path.join(dir, 'pack'));
  const context = await suite.browser.newContext({permissions: ['clipboard-read', 'clipboard-write']});
  await context.addInitScript(() => {
    Object.defineProperty(Crypto.prototype, 'subtle', {get: () => undefined});
  });
  const page = await context.newPage();
  await page.goto(suite.site.origin + '/');
  assert.equal(await page.evaluate(() => crypto.subtle), undefined);
  await page.setInputFiles('#files', given);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const expected = scannerJsonLines(given);
  assert.match(expected[1].libraries.engine.sha256, /^[0-9a-f]{64}$/, 'a digest to compare');
  const lines = await copiedLines(page);
  assert.deepEqual(lines.split('\n').slice(0, -1).map((line) => JSON.parse(line)),
    expected.map((line) => asGiven(line, dir + '/')));
  await context.close();
});

test('opened from disk, where no worker can start: an archive is read whole in the page', async () => {
  const dir = lay('archives/from_disk', packed);
  const given = archive('7z', path.join(dir, 'clients.7z'), path.join(dir, 'pack'));
  const opened = await openPage(suite.browser, pathToFileURL(path.join(pageDir, 'index.html')).href);
  await opened.page.setInputFiles('#files', given);
  await opened.page.locator('#clients[aria-busy="false"]').waitFor();
  assert.deepEqual(await listed(opened.page), scannerJsonLines(given).map((line) => expectedLine(line, dir + '/')));
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

// Formats no list of first bytes tells, made here by Debian's own packers: each file given
// alone is asked of libarchive, as the scanner asks of a file named as a PATH, and listed as
// the scanner lists it, its own problems after its clients; a file that is no archive and no
// library is said in the scanner's words, and a library that is no client's is read as the
// scanner reads one named as a PATH.
test('archives libarchive knows, a text and a library given alone: each as the scanner says it', async () => {
  const dir = lay('archives/recognised', {...packed, 'notes.txt': Buffer.from('hello notes\n'),
    'tool.dll': 'core_path'});
  const stub = path.join(dllDir, 'holder.exe');
  const packings = [
    ['newc.cpio', 'find pack | cpio -o -H newc > {o} 2>/dev/null'],
    ['disc.iso', 'genisoimage -quiet -R -o {o} pack'],
    // The one known difference: the page's libarchive is built without an XML parser, so it
    // names xar as a format it does not read, where the scanner lists its clients.
    ['clients.xar', 'bsdtar -cf {o} --format xar pack',
      "cannot be read: a xar archive, which this build's libarchive (built without an XML parser) does not read"],
    ['clients.tar.lz', 'tar --lzip -cf {o} pack'],
    ['old.tar', 'tar --format=v7 -cf {o} pack'],
    ['padded.zip', "(printf 'bytes in front'; zip -qr - pack) > {o}"],
    ['setup.exe', `zip -qr inner.zip pack && cat '${stub}' inner.zip > {o} && zip -qA {o}`],
  ];
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  let archives = 0;
  for (const [name, command, pageOnly] of packings) {
    const given = path.join(dir, name);
    const made = spawnSync('sh', ['-c', command.replaceAll('{o}', `'${given}'`)], {cwd: dir, encoding: 'utf8'});
    assert.equal(made.status, 0, `${name}: ${made.stderr}`);
    const expected = scannerJsonLines(given);
    const {stderr} = scannerErrors(['--json', '--hash', given]);
    const problems = stderr.split('\n').filter((line) => line.startsWith(`l2buildinfo-scan: ${given}: `))
      .map((line) => line.slice(`l2buildinfo-scan: ${dir}/`.length));
    assert.ok(expected.length > 0 || problems.length > 0, `${name}: the scanner says something`);
    await page.setInputFiles('#files', given);
    await page.locator('#client-rows th', {hasText: name}).first().waitFor();
    await page.locator('#clients[aria-busy="false"]').waitFor();
    const rows = await listed(page);
    if (pageOnly) {
      assert.ok(expected.length > 0, `${name}: the scanner reads it`);
      assert.deepEqual(rows.map((row) => `${row.place}: ${row.release}`), [`${name}: ${pageOnly}`]);
      continue;
    }
    assert.deepEqual(rows.slice(0, expected.length), expected.map((line) => expectedLine(line, dir + '/')), name);
    assert.deepEqual(rows.slice(expected.length).map((row) => `${row.place}: ${row.release}`), problems, name);
    archives += expected.length > 0 ? 1 : 0;
  }
  assert.equal(archives, packings.length - 2, 'all but the padded zip and the xar give their clients');

  const text = path.join(dir, 'notes.txt');
  const {status, stderr} = scannerErrors([text]);
  assert.equal(status, 2);
  await page.setInputFiles('#files', text);
  await page.locator('#status.error').waitFor();
  assert.equal(await page.locator('#status').innerText(),
    stderr.trim().slice(`l2buildinfo-scan: ${dir}/`.length));
  assert.match(await page.locator('#status').innerText(), /^notes\.txt: not an archive or library this program reads: it begins 68 65 /);

  const library = path.join(dir, 'tool.dll');
  const [line] = scannerJsonLines(library);
  await page.setInputFiles('#files', library);
  await page.locator('#result[aria-busy="false"]').waitFor();
  const seen = await seenNow(page);
  assert.equal(seen.release, expectedLine(line, '').release);
  // The page's words for a library given without its folder, as for an Engine.dll given so.
  assert.deepEqual(seen.problems, [line.problems[0], 'no Core.dll among the files given beside tool.dll']);
  assert.equal(line.problems[1], 'no Core.dll beside tool.dll');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
