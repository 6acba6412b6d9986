// The page says what the scanner says: one table of clients given to l2buildinfo-scan --json
// --hash and to the page, as loose files, as a folder, and inside a zip, a 7z and a tar, and
// every member of every JSON line compared. The table holds every sample library the tests
// build, the sample clients, the bench's client of realistic size, and large cores with the
// build path at every edge of the blocks the page reads and of their sections' raw data; the
// bench's client is also given inside a zip and a tar past 4 GiB, in large data files and in
// a client's thousands of files, read a part at a time.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {before, test} from 'node:test';

import {copiedJson, copiedLines, dllDir, openPage, samplesDir, scannerOutput, shown, suiteSetUp,
  workDir} from './harness.mjs';

const suite = suiteSetUp();
const archiveOf = process.env.L2BI_ARCHIVE_OF;
// The host build's own tools beside its scanner.
const hostBuild = path.dirname(process.env.L2BI_SCANNER ?? '.');
const dir = path.join(workDir, 'differential');
const table = path.join(dir, 'table');

// What the page cannot know that the scanner knows. Given loose files, the page has no folder:
// it names the files by their names alone, the folder by nothing, reads no claim from a folder
// name and counts the cipher of only the files it was given, and says "among the files given"
// where the scanner says "beside" of a folder it looked into.
function asLooseFiles(line) {
  const name = (value) => (value === null ? null : path.basename(value));
  return {...line, folder: '', engine: name(line.engine), core: name(line.core), folderClaim: null,
    problems: line.problems.map((problem) =>
      problem.replace(/^no Core\.dll beside /, 'no Core.dll among the files given beside '))};
}

function run(command, args, options = {}) {
  const done = spawnSync(command, args, {encoding: 'utf8', maxBuffer: 1 << 26, ...options});
  assert.equal(done.status, 0, `${command} ${args.join(' ')}: ${done.stderr}`);
  return done.stdout;
}

function copy(from, to) {
  fs.mkdirSync(path.dirname(to), {recursive: true});
  fs.copyFileSync(from, to);
}

// The table, laid out as one folder of client folders; the build paths the large cores must
// give by their folder names.
const placed = {};
before(() => {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(table, {recursive: true});
  const system = (name) => path.join(table, name, 'system');
  const libraries = fs.readdirSync(dllDir).filter((name) => name.endsWith('.dll'));
  // Every engine the tests build beside the worked core, and every core beside the worked engine.
  for (const name of libraries) {
    const client = system(name.slice(0, -4));
    const engine = name.startsWith('engine_') ? name : 'engine_worked.dll';
    const core = name.startsWith('core_') ? name : 'core_path.dll';
    copy(path.join(dllDir, engine), path.join(client, 'Engine.dll'));
    copy(path.join(dllDir, core), path.join(client, 'Core.dll'));
  }
  // The reader samples, with a debug record and a version resource.
  copy(path.join(samplesDir, 'sample_engine.dll'), path.join(system('reader_samples'), 'Engine.dll'));
  copy(path.join(samplesDir, 'sample_core.dll'), path.join(system('reader_samples'), 'Core.dll'));
  // The sample clients the README tries, with their ciphered files and the folder's claim.
  for (const sample of ['sample/L2NA-P152-D20100301-sample', 'sample-unknown']) {
    fs.cpSync(path.join(hostBuild, sample), path.join(table, path.basename(sample)), {recursive: true});
  }
  // The bench's client: a 12 MiB engine and a 3 MiB core with its path in the last tenth.
  fs.mkdirSync(system('bench_client'), {recursive: true});
  run(path.join(hostBuild, 'bench/make_bench_client'),
    [path.join(system('bench_client'), 'Engine.dll'), path.join(system('bench_client'), 'Core.dll'), '7']);
  // The large cores, each beside the worked engine.
  const cores = path.join(dir, 'cores');
  fs.mkdirSync(cores);
  for (const line of run(path.join(hostBuild, 'tests/make_boundary_cores'), [cores]).split('\n')) {
    if (line === '') continue;
    const [name, buildPath] = line.split('\t');
    placed[name] = buildPath === '-' ? null : buildPath;
    copy(path.join(cores, `${name}.dll`), path.join(system(name), 'Core.dll'));
    copy(path.join(dllDir, 'engine_worked.dll'), path.join(system(name), 'Engine.dll'));
  }
  for (const format of ['zip', '7z', 'tar']) {
    run('python3', [archiveOf, format, path.join(dir, `table.${format}`), table]);
  }
  // The bench's client kept as clients are kept for real: in a zip64 and a tar past 4 GiB, its
  // system folder last (the game's data left as holes of a sparse file), in large data files
  // and in a client's thousands of files (1 MiB each: a zip's headers fetched many at a time).
  for (const format of ['zip', 'tar']) {
    for (const [layout, fileSize] of [['large', []], ['thousands', ['1048576']]]) {
      run('python3', [path.join(path.dirname(archiveOf), 'large_client_archive.py'), format,
        path.join(dir, `${layout}.${format}`), '4600000000', path.join(system('bench_client'),
          'Engine.dll'), path.join(system('bench_client'), 'Core.dll'), ...fileSize]);
    }
  }
});

// The scanner's lines for `given`, named relative to the table's folder as the page names
// what it is given.
function scannerLines(given) {
  return scannerOutput(['--json', '--hash', given], {cwd: dir}).split('\n').filter(Boolean)
    .map((line) => JSON.parse(line));
}

// The page's "Copy all as JSON Lines" once it has listed everything in `given`. The list of
// what was given before is done too, until the new one starts: an archive is listed once a
// line of its own is there.
async function pageLines(page, input, given) {
  await page.setInputFiles(input, given);
  if (input === '#files') {
    await page.locator('#client-rows th', {hasText: `${path.basename(given)}: `}).first()
      .waitFor({timeout: 240000});
  }
  await page.locator('#clients[aria-busy="false"]').waitFor({timeout: 240000});
  const lines = await copiedLines(page);
  return lines.split('\n').slice(0, -1).map((line) => JSON.parse(line));
}

// Each line compared member by member, so that a difference names its client and member.
function assertSameLines(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: clients`);
  for (const [i, line] of expected.entries()) {
    for (const key of new Set([...Object.keys(line), ...Object.keys(actual[i])])) {
      assert.deepEqual(actual[i][key], line[key], `${what}: ${line.engine}: ${key}`);
    }
  }
}

test('the table as a folder and in a zip, a 7z and a tar: every line as the scanner\'s', async () => {
  const expected = scannerLines('table');
  assert.equal(expected.length, fs.readdirSync(table).length, 'a line for each client of the table');
  // The large cores give the path that was put there, or none where it is not loaded.
  for (const [name, buildPath] of Object.entries(placed)) {
    const line = expected.find((each) => each.folder === `table/${name}/system`);
    assert.equal(line.buildPath, buildPath, name);
  }
  assert.equal(expected.find((line) => line.folder === 'table/bench_client/system').problems.length, 0);

  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  assertSameLines(await pageLines(opened.page, '#folder', table), expected, 'folder');
  for (const format of ['zip', '7z', 'tar']) {
    const name = `table.${format}`;
    assertSameLines(await pageLines(opened.page, '#files', path.join(dir, name)), scannerLines(name), name);
  }
  for (const name of ['large.zip', 'large.tar', 'thousands.zip', 'thousands.tar']) {
    assert.ok(fs.statSync(path.join(dir, name)).size > 2 ** 32, name);
    const expected = scannerLines(name);
    assert.equal(expected.length, 1, name);
    assert.deepEqual(expected[0].problems, [], name);
    assertSameLines(await pageLines(opened.page, '#files', path.join(dir, name)), expected, name);
  }
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('each client of the table as loose files: its line as the scanner\'s but for the folder', async () => {
  const opened = await openPage(suite.browser, 'about:blank',
    {permissions: ['clipboard-read', 'clipboard-write']});
  for (const client of fs.readdirSync(table).sort()) {
    const folder = path.join(table, client, 'system');
    const files = fs.readdirSync(folder).sort().map((name) => path.join(folder, name));
    const [expected] = scannerLines(path.relative(dir, folder));
    // A fresh page each time, so that the answer waited for is this client's.
    await opened.page.goto(suite.site.origin + '/');
    await opened.page.setInputFiles('#files', files);
    await shown(opened.page, 60000);
    const line = JSON.parse(await copiedJson(opened.page));
    assertSameLines([line], [asLooseFiles(expected)], `loose ${client}`);
  }
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
