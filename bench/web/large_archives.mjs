// A client kept as people keep it, given to the page as one archive: a 3 GB zip and a 3 GB tar
// of a realistic client (an Engine.dll of 12 MiB and a Core.dll of 3 MiB, its system folder
// last, the game's data as holes of a sparse file so that the archives are made in seconds),
// the same with the game's data in a client's thousands of files (zip-thousands,
// tar-thousands: 1 MiB each, about 2,900 entries), and a solid 7z, which must be unpacked as
// far as its libraries. Measured in the machine's headless Chromium on fresh pages, round for
// round beside the floors of the same run:
//   zip and tar: the page's own floor, a page that only reads the two libraries' bytes
//   (goal: within 2x), and the tab's memory growth against twice the libraries plus the
//   modules; with thousands of files, also a page that only reads a 4 KiB block at each
//   entry's header and the libraries' packed bytes, one read after another: what walking
//   the entries a read at a time costs (libarchive's readers walk them; a tar's header tells
//   where the next lies, while a zip's are all named by its directory, and the page fetches
//   those many to a read, below this);
//   7z: bsdtar unpacking the archive (goal: within 1.5x); the page, like the scanner, reads a
//   solid archive through to its end, where more clients may be.
// The page is measured on its first hand-over on a fresh page, which starts the archive's
// worker, compiles its module and reads the module's own small archive (the browser compiles
// the reading's code for speed as it runs), and on a second on the same page; each is given
// through the page's button and the file dialog it opens, which stays open while a person
// chooses (L2BI_CHOOSING_MS, a second by default), the time counted from the files given. The
// floor page is timed from the files given too, and both again from their change event, which
// leaves out the browser's own delivery of the files to the page (the same for any page).
// Each answer is checked against l2buildinfo-scan's for the same archive.
//   node bench/web/large_archives.mjs [FORMAT...]   (zip, tar, 7z: all by default; after the
//   host, win32 and web builds; L2BI_PAGE,
//   L2BI_DLLS, L2BI_SCANNER and L2BI_BENCH_WORK name other folders and the scanner;
//   L2BI_BASELINE_PAGE another build of the page, measured round for round beside this one)
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {grown, launchBrowser, markDone, median, pageDir, readBytesOnly, readPartsOnly, root,
  scanner, startServer, whenSet, workDir} from './page_bench.mjs';

const outDir = workDir('archives');
const baselineDir = process.env.L2BI_BASELINE_PAGE;
// How long the file dialog stays open, as a person takes to choose: the time is counted from
// the files given.
const kChoosingMs = Number(process.env.L2BI_CHOOSING_MS ?? 1000);
const kRounds = Number(process.env.L2BI_BENCH_ROUNDS ?? 5);
const formats = process.argv.length > 2 ? process.argv.slice(2) :
  ['zip', 'tar', 'zip-thousands', 'tar-thousands', '7z'];
// The data files' size in the archives of a client's thousands of files.
const kThousandsFileSize = 1 << 20;
const kArchiveSize = 3e9;
const kSolidDataSize = 1e9;  // a solid 7z is unpacked whole up to the libraries: kept smaller

fs.rmSync(outDir, {recursive: true, force: true});
fs.mkdirSync(outDir, {recursive: true});
const libraries = path.join(outDir, 'libraries');
fs.mkdirSync(libraries);
const engine = path.join(libraries, 'Engine.dll');
const core = path.join(libraries, 'Core.dll');
fs.writeFileSync(engine, grown('engine_worked.dll', 12 << 20));
fs.writeFileSync(core, grown('core_no_path.dll', 3 << 20,
  Buffer.from('\0E:\\build\\l2\\Core\\Inc\\UnTemplate.h\0', 'latin1')));
const librariesSize = fs.statSync(engine).size + fs.statSync(core).size;

const make = path.join(root, 'tests/archive/large_client_archive.py');
const archives = {};
for (const format of ['zip', 'tar', 'zip-thousands', 'tar-thousands'].filter((one) => formats.includes(one))) {
  const [kind, thousands] = format.split('-');
  archives[format] = path.join(outDir, `client${thousands ? '-thousands' : ''}.${kind}`);
  execFileSync('python3', [make, kind, archives[format], String(kArchiveSize), engine, core,
    ...(thousands ? [String(kThousandsFileSize)] : [])]);
}

// The parts of the archive `given` that a reader walking its entries must read: a 4 KiB block
// at each entry's header and the packed bytes of the two libraries, in the archive's order
// ([offset, size]), as Python's zipfile and tarfile find them.
function partsToWalk(given) {
  const list = `
import sys, tarfile, zipfile
name = sys.argv[1]
libraries = ("client/system/Engine.dll", "client/system/Core.dll")
parts = []
if zipfile.is_zipfile(name):
    with zipfile.ZipFile(name) as z, open(name, "rb") as raw:
        for info in sorted(z.infolist(), key=lambda i: i.header_offset):
            parts.append((info.header_offset, 4096))
            if info.filename in libraries:
                raw.seek(info.header_offset + 26)
                sizes = raw.read(4)
                data = info.header_offset + 30 + int.from_bytes(sizes[:2], "little") + int.from_bytes(sizes[2:], "little")
                parts.append((data, info.compress_size))
else:
    with tarfile.open(name) as t:
        for member in t:
            parts.append((member.offset, 4096))
            if member.name in libraries:
                parts.append((member.offset_data, member.size))
print("\\n".join(f"{o} {s}" for o, s in parts))
`;
  return execFileSync('python3', ['-c', list, given], {maxBuffer: 1 << 26}).toString().trim()
    .split('\n').map((line) => line.split(' ').map(Number));
}
// The 7z: the same layout unpacked (holes again), packed solid by 7-Zip, system last.
if (formats.includes('7z')) {
  const tree = path.join(outDir, 'tree');
const tar = path.join(outDir, 'solid-source.tar');
execFileSync('python3', [make, 'tar', tar, String(kSolidDataSize), engine, core]);
fs.mkdirSync(tree);
execFileSync('bsdtar', ['-xSf', tar, '-C', tree]);
fs.rmSync(tar);
archives['7z'] = path.join(outDir, 'client.7z');
execFileSync('7z', ['a', '-bd', '-ms=on', '-mx=1', archives['7z'], 'client'], {cwd: tree, stdio: 'ignore'});
fs.rmSync(tree, {recursive: true, force: true});
}

const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

// The resident memory of this run's Chromium renderers (the page and its workers), in bytes.
function rendererMemory() {
  const parents = new Map();
  const rss = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const status = fs.readFileSync(`/proc/${name}/status`, 'utf8');
      parents.set(Number(name), Number(/PPid:\s+(\d+)/.exec(status)[1]));
      if (fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').includes('--type=renderer')) {
        const kb = /VmRSS:\s+(\d+)/.exec(status);
        if (kb) rss.set(Number(name), Number(kb[1]) * 1024);
      }
    } catch (error) {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)) if (at === process.pid) return true;
    return false;
  };
  let total = 0;
  for (const [pid, bytes] of rss) if (ours(pid)) total += bytes;
  return total;
}

// Two hand-overs of `given` to a fresh page: the first, which starts the archive's worker and
// its module, and a second on the same page; the times from the files given and from their
// change event, the memory the tab grew by at most in the first and the workers it started
// (each holds a script and a module of its own), and the lines it listed. A floor page reads
// the bytes once.
// `floor` true reads the libraries' bytes, an array reads those parts of the archive given
// (readPartsOnly).
async function pageRound(browser, site, given, floor) {
  const context = await browser.newContext();
  if (Array.isArray(floor)) await context.addInitScript(readPartsOnly, floor);
  else await context.addInitScript(floor ? readBytesOnly : markDone);
  const page = await context.newPage();
  await page.goto(site.origin + '/');
  await page.waitForTimeout(300);
  const before = rendererMemory();
  let peak = before;
  let started = 0;
  let workers;
  page.on('worker', () => ++started);
  const sampling = setInterval(() => { peak = Math.max(peak, rendererMemory()); }, 50);
  const times = [];
  const fromChange = [];
  let lines = null;
  for (let handover = 0; handover < (floor ? 1 : 2); ++handover) {
    const handOver = () => page.evaluate(() => {
      window.l2biDone = undefined;
      return performance.now();
    });
    let start;
    if (floor) {
      start = await handOver();
      await page.setInputFiles('#files', given);
    } else {
      // As a person gives it: through the page's button and the file dialog it opens, which
      // stays open while they choose.
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#pick-files')]);
      await page.waitForTimeout(kChoosingMs);
      start = await handOver();
      await chooser.setFiles(given);
    }
    if (floor) {
      const took = await whenSet(page, 'l2biFloor');
      times.push(await page.evaluate(() => window.l2biFloorAt) + took - start);
      fromChange.push(took);
    } else {
      const done = await whenSet(page, 'l2biDone');
      times.push(done - start);
      // The page marks the start of each hand-over (l2bi-handover) as its change event comes.
      fromChange.push(done - await page.evaluate(() =>
        performance.getEntriesByName('l2bi-handover', 'mark').at(-1).startTime));
      lines = await page.locator('#client-rows tr').evaluateAll((rows) => rows.map((row) =>
        Array.from(row.querySelectorAll('th, td'), (cell) => {
          const count = cell.querySelector('.problem-count');
          return count ? count.innerText : cell.innerText;
        }).join(' | ')));
    }
    if (handover === 0) {
      clearInterval(sampling);
      peak = Math.max(peak, rendererMemory());
      workers = started;
    }
  }
  await context.close();
  return {time: times[0], later: times[1], changed: fromChange[0], changedLater: fromChange[1],
    grew: peak - before, workers, lines};
}

// A command's time and its standard output (none kept when `discard`).
function timed(command, args, discard = false) {
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args,
    {maxBuffer: 1 << 30, stdio: ['ignore', discard ? 'ignore' : 'pipe', 'pipe']});
  if (run.status !== 0 && run.status !== 1) throw new Error(`${command}: ${run.stderr}`);
  return {time: Number(process.hrtime.bigint() - start) / 1e6, out: discard ? '' : run.stdout.toString()};
}

const modulesSize = ['l2bi.js', 'l2bi_archive.js'].reduce((sum, name) =>
  sum + fs.statSync(path.join(pageDir, name)).size, 0);
const site = await startServer(pageDir);
const baselineSite = baselineDir ? await startServer(baselineDir) : null;
const browser = await launchBrowser();
try {
  for (const format of formats) {
    const given = archives[format];
    const said = JSON.parse(timed(scanner, ['--json', '--hash', given]).out.split('\n')[0]);
    // Each measure, round by round: the page's and the baseline page's first hand-over and the
    // one after, from the files given and from their change event; the floor's likewise.
    const measures = () => ({time: [], later: [], changed: [], changedLater: [], grew: [], workers: []});
    const ours = measures();
    const baseline = measures();
    const floor = measures();
    const walked = measures();
    const parts = format.endsWith('-thousands') ? partsToWalk(given) : null;
    const keep = (into, round) => {
      for (const key of Object.keys(into)) if (round[key] !== undefined) into[key].push(round[key]);
    };
    let lines;
    for (let round = 0; round < kRounds; ++round) {
      console.error(`${format}: round ${round + 1} of ${kRounds}`);
      const answered = await pageRound(browser, site, given, false);
      keep(ours, answered);
      lines = answered.lines;
      if (baselineSite) keep(baseline, await pageRound(browser, baselineSite, given, false));
      if (format === '7z') {
        const unpacked = timed('bsdtar', ['-xOf', given], true).time;
        keep(floor, {time: unpacked, changed: unpacked});
      } else {
        keep(floor, await pageRound(browser, site, [engine, core], true));
      }
      if (parts) keep(walked, await pageRound(browser, site, given, parts));
    }
    const scanned = timed(scanner, ['--json', '--hash', given]).time;
    const goal = format === '7z' ? 1.5 : 2;
    console.log(`${format}: ${path.basename(given)}, ${mb(fs.statSync(given).size)} ` +
      `(${mb(fs.statSync(given).blocks * 512)} on disk), over ${kRounds} fresh pages:`);
    console.log(`  the page's answer: ${lines.join(' / ')}`);
    console.log(`  the scanner's: ${said.folder.slice(given.length)} ${said.releases.map((r) => r.name).join(', ')} ` +
      `protocol ${said.protocolVersion}, ${said.problems.length} problems`);
    console.log(`  floor (${format === '7z' ? 'bsdtar unpacking it' :
      'a fresh page reading the two libraries\' bytes'}): median ${median(floor.time).toFixed(0)} ms from ` +
      `the files given, ${median(floor.changed).toFixed(0)} ms from their change event; ` +
      `l2buildinfo-scan --json --hash: ${scanned.toFixed(0)} ms`);
    if (parts) {
      console.log(`  walking the entries a read at a time (a fresh page reading a 4 KiB block at each of the ` +
        `${parts.length - 2} entries' headers and the libraries' packed bytes, one read after another): median ` +
        `${median(walked.time).toFixed(0)} ms from the files given, ${median(walked.changed).toFixed(0)} ms ` +
        `from their change event`);
    }
    const ratio = (values, floors) => `${(median(values) / median(floors)).toFixed(2)}x the floor ` +
      `(round by round ${median(values.map((t, i) => t / floors[i])).toFixed(2)}x)`;
    const report = (name, measured) => {
      console.log(`  ${name}, first hand-over on a fresh page: median ${median(measured.time).toFixed(0)} ms, ` +
        `${ratio(measured.time, floor.time)}; from the change event ${median(measured.changed).toFixed(0)} ms, ` +
        `${ratio(measured.changed, floor.changed)}`);
      console.log(`  ${name}, the same archive again on that page: median ${median(measured.later).toFixed(0)} ms, ` +
        `${ratio(measured.later, floor.time)}; from the change event ${median(measured.changedLater).toFixed(0)} ms, ` +
        `${ratio(measured.changedLater, floor.changed)}`);
      if (parts) {
        console.log(`  ${name} against walking the entries a read at a time: first hand-over ` +
          `${(median(measured.time) / median(walked.time)).toFixed(2)}x, again ` +
          `${(median(measured.later) / median(walked.time)).toFixed(2)}x`);
      }
      console.log(`  ${name}: the tab grew by at most ${mb(median(measured.grew))} (median), ` +
        `starting ${median(measured.workers)} workers`);
    };
    report('page', ours);
    if (baselineSite) report('baseline page', baseline);
    console.log(`  goal: within ${goal}x the floor` + (floor.grew.length ? `; the floor page grew by ` +
      `${mb(median(floor.grew))}` : '') + `; memory goal, twice the libraries (${mb(librariesSize)}) and ` +
      `the modules (${mb(modulesSize)}): ${mb(2 * (librariesSize + modulesSize))}`);
  }
} finally {
  await browser.close();
  site.server.close();
  if (baselineSite) baselineSite.server.close();
  fs.rmSync(outDir, {recursive: true, force: true});
}
