// Time from handing a realistic client to the page until its result is shown, in the
// machine's headless Chromium; the same for a client whose protocol text is 32 MiB; and the
// page's weight. The realistic client is made from the sample libraries: the engine grown
// to about 12 MiB and the core to about 3 MiB with filler bytes in their last section, the
// core's build path at the very end so that the search for it crosses the whole image. It
// is handed over twice: as its two libraries, and as its whole folder, whose system folder
// also holds kSystemFiles other files (a third of them marked as encrypted), of which the
// page reads the first bytes for the file cipher after it has shown the release.
//
// The first hand-over on a fresh page is the one every person sees, and the slow one: it is
// reported on its own, beside the floor for any page, the time the same page takes only to
// read the two files' bytes (measured on fresh pages of its own, round for round between the
// page's), as ratios: the release is to show within 2x the floor, the full answer (digests
// included) within 3x. The later hand-overs on each page are reported apart.
//   node bench/web/time_to_result.mjs [--first]   (--first: only the first hand-over beside
//   the floor, and the weights; after the web and win32 builds; L2BI_PAGE, L2BI_DLLS
//   and L2BI_BENCH_WORK name other folders for the page, the sample libraries and the
//   clients made here; L2BI_BASELINE_PAGE names another build of the page, measured in the
//   same run, round for round beside this one)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.L2BI_PAGE ?? path.join(root, 'build/web');
const baselineDir = process.env.L2BI_BASELINE_PAGE;
const dllDir = process.env.L2BI_DLLS ?? path.join(root, 'build/win32/tests/e2e/dlls');
const outDir = process.env.L2BI_BENCH_WORK ?? path.join(root, 'build/web-bench');
const {launchBrowser, startServer} = await import(path.join(root, 'tests/web/harness.mjs'));
const {engineWithProtocolText, growLastSection} =
  await import(path.join(root, 'tests/web/grown_library.mjs'));

const kFirstRounds = 15;  // fresh pages for the first hand-over, and as many for the floor
const kRounds = 8;        // fresh pages
const kPerPage = 4;       // handovers on each page
const kSystemFiles = 600; // files in system/ besides the two libraries

const grown = (name, extra, tail) =>
  growLastSection(fs.readFileSync(path.join(dllDir, name)), extra, tail).bytes;
const realisticDir = path.join(outDir, 'realistic');
const systemDir = path.join(realisticDir, 'system');
fs.rmSync(realisticDir, {recursive: true, force: true});
fs.mkdirSync(systemDir, {recursive: true});
const engine = path.join(systemDir, 'Engine.dll');
const core = path.join(systemDir, 'Core.dll');
fs.writeFileSync(engine, grown('engine_worked.dll', 12 << 20, Buffer.alloc(0)));
fs.writeFileSync(core, grown('core_no_path.dll', 3 << 20,
  Buffer.from('\0E:\\build\\l2\\Core\\Inc\\UnTemplate.h\0', 'latin1')));
// The other files of the system folder: .dat tables marked with the cipher's text, and
// unmarked scripts, fonts and libraries, of sizes from 1 KiB to 64 KiB.
for (let i = 0; i < kSystemFiles; ++i) {
  const size = 1024 + ((i * 7919) % 63) * 1024;
  const file = crypto.randomBytes(size);
  if (i % 3 === 0) Buffer.from('Lineage2Ver413', 'utf16le').copy(file);
  fs.writeFileSync(path.join(systemDir, i % 3 === 0 ? `table${i}-e.dat` : `file${i}.u`), file);
}
fs.mkdirSync(path.join(realisticDir, 'maps'));
fs.writeFileSync(path.join(realisticDir, 'maps', '17_21.unr'), crypto.randomBytes(1 << 16));

// A client whose protocol text is 32 MiB: the page shows it cut, and keeps it whole for
// "Copy JSON".
const longTextDir = path.join(outDir, 'long_text');
fs.mkdirSync(longTextDir, {recursive: true});
const longText = Buffer.alloc(32 << 20, 'x');
longText.write('Protocol 152 ', 'latin1');
const longEngine = path.join(longTextDir, 'Engine.dll');
fs.writeFileSync(longEngine, engineWithProtocolText(path.join(dllDir, 'engine_worked.dll'), longText));
fs.copyFileSync(path.join(dllDir, 'core_path.dll'), path.join(longTextDir, 'Core.dll'));

const mib = (file) => (fs.statSync(file).size / 1048576).toFixed(1);

// What the page shows of the protocol and its text, and of the file cipher, as a check that
// it read what it was given.
async function shownNow(page) {
  const fact = async (key) => {
    const value = page.locator(`#facts [data-key="${key}"] dd`);
    return await value.count() > 0 ? value.innerText() : '';
  };
  return `protocol ${await fact('protocol')}, ${(await fact('protocolText')).length} characters ` +
    `of protocol text shown, file cipher ${await fact('fileCipher')}`;
}

// Each measure once it is there: the release and the facts, then the complete answer.
function measured(page, name) {
  return page.evaluate((entry) => new Promise((resolve) => {
    const look = () => {
      const found = performance.getEntriesByName(entry);
      if (found.length > 0) resolve(found[0].duration);
      else setTimeout(look, 5);
    };
    look();
  }), name);
}

// Hands `files` (or the folder `folder`) over `perPage` times on each of `pages` fresh pages
// of each site and returns, per site, the times from handover to the first result and to
// the complete one, for the first hand-over on each page and for the later ones apart.
async function timeToResult(browser, sites, {files, folder}, pages, perPage) {
  const times = sites.map(() => ({first: {result: [], complete: []}, later: {result: [], complete: []}}));
  const shown = sites.map(() => '');
  for (let round = 0; round < pages; ++round) {
    for (const [index, site] of sites.entries()) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(site.origin + '/');
      await page.waitForTimeout(300);  // a person drops files after the page has loaded
      for (let i = 0; i < perPage; ++i) {
        await page.evaluate(() => {
          performance.clearMeasures();
          document.getElementById('result').hidden = true;
        });
        if (folder) await page.setInputFiles('#folder', folder);
        else await page.setInputFiles('#files', files);
        await page.locator('#result').waitFor({state: 'visible', timeout: 120000});
        const bucket = i === 0 ? times[index].first : times[index].later;
        bucket.result.push(await measured(page, 'l2bi-result'));
        bucket.complete.push(await measured(page, 'l2bi-complete'));
        shown[index] = await shownNow(page);
      }
      await context.close();
    }
  }
  return {times, shown};
}

// Makes a page read only the bytes of the files picked, as any page must, and nothing more:
// its own script never sees them.
function readBytesOnly() {
  document.addEventListener('change', async (event) => {
    if (event.target.id !== 'files') return;
    event.stopImmediatePropagation();
    performance.mark('l2bi-floor-start');
    await Promise.all(Array.from(event.target.files, (file) => file.arrayBuffer()));
    performance.measure('l2bi-floor', 'l2bi-floor-start');
  }, true);
}

// The first hand-over of `files` on `rounds` fresh pages of `site`, and on as many fresh
// pages of it that only read their bytes, one after the other.
async function firstHandOver(browser, site, files, rounds) {
  const times = {result: [], complete: [], floor: []};
  for (let round = 0; round < rounds; ++round) {
    for (const floor of [false, true]) {
      const context = await browser.newContext();
      if (floor) await context.addInitScript(readBytesOnly);
      const page = await context.newPage();
      await page.goto(site.origin + '/');
      await page.waitForTimeout(300);
      await page.setInputFiles('#files', files);
      if (floor) {
        times.floor.push(await measured(page, 'l2bi-floor'));
      } else {
        times.result.push(await measured(page, 'l2bi-result'));
        times.complete.push(await measured(page, 'l2bi-complete'));
      }
      await context.close();
    }
  }
  return times;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function reportFirst({result, complete, floor}) {
  console.log(`realistic client, the first hand-over on a fresh page, over ${result.length} pages ` +
    'and as many that only read the bytes:');
  console.log(`  floor, reading the two files' bytes: ${summary(floor)}`);
  console.log(`  to the release and the facts: ${summary(result)}`);
  console.log(`  to the full answer, digests included: ${summary(complete)}`);
  const ratio = (values, goal) => `${(median(values) / median(floor)).toFixed(2)}x the floor ` +
    `(median over median; round by round: ${median(values.map((value, i) => value / floor[i])).toFixed(2)}x; goal: ${goal})`;
  console.log(`  release: ${ratio(result, 'within 2x')}`);
  console.log(`  full answer: ${ratio(complete, 'within 3x')}`);
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, fastest ${sorted[0].toFixed(1)} ms, ` +
    `slowest ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

function report(label, what, labels, {times, shown}) {
  console.log(`${label}: ${what}`);
  for (const [index, name] of labels.entries()) {
    console.log(`  ${name}: shown: ${shown[index]}`);
    for (const [when, {result, complete}] of [['first hand-over on a fresh page', times[index].first],
      ['later hand-overs on the same page', times[index].later]]) {
      if (result.length === 0) continue;
      console.log(`    ${when}, over ${result.length}: to the release and the facts: ${summary(result)}` +
        (when.startsWith('later') ? ' (goal: under 100 ms)' : ''));
      console.log(`      to the full answer: ${summary(complete)}`);
    }
  }
}

// Ends the measuring early, as asked.
class Done extends Error {}

const dirs = [pageDir, ...(baselineDir ? [baselineDir] : [])];
const labels = ['this page', ...(baselineDir ? ['baseline'] : [])];
const sites = await Promise.all(dirs.map((dir) => startServer(dir)));
const browser = await launchBrowser();
try {
  // Round by round, page after page, so that a baseline meets the machine's same moments.
  const firsts = sites.map(() => ({result: [], complete: [], floor: []}));
  for (let round = 0; round < kFirstRounds; ++round) {
    for (const [index, site] of sites.entries()) {
      const one = await firstHandOver(browser, site, [engine, core], 1);
      for (const [key, values] of Object.entries(one)) firsts[index][key].push(...values);
    }
  }
  for (const [index, times] of firsts.entries()) {
    if (sites.length > 1) console.log(`${labels[index]}:`);
    reportFirst(times);
  }
  if (process.argv.includes('--first')) throw new Done();
  report('realistic client, its two libraries', `Engine.dll ${mib(engine)} MiB, Core.dll ${mib(core)} MiB`,
    labels, await timeToResult(browser, sites, {files: [engine, core]}, kRounds, kPerPage));
  report('realistic client, its folder', `the libraries and ${kSystemFiles} other files in system/`,
    labels, await timeToResult(browser, sites, {folder: realisticDir}, kRounds / 2, kPerPage));
  report('protocol text of 32 MiB', `Engine.dll ${mib(longEngine)} MiB`, labels,
    await timeToResult(browser, sites, {files: [longEngine, path.join(longTextDir, 'Core.dll')]}, 2, 2));
} catch (error) {
  if (!(error instanceof Done)) throw error;
} finally {
  await browser.close();
  for (const site of sites) site.server.close();
}

// The first load is what the page asks for when it opens; the catalogue module only when a
// person gives it a catalogue file.
const kFirstLoad = ['index.html', 'style.css', 'l2bi.js', 'app.js'];
for (const [index, dir] of dirs.entries()) {
  console.log(`${labels[index]}:`);
  let total = 0;
  let compressed = 0;
  for (const name of fs.readdirSync(dir).sort()) {
    const bytes = fs.readFileSync(path.join(dir, name));
    const gzipped = zlib.gzipSync(bytes, {level: 9}).length;
    const first = kFirstLoad.includes(name);
    if (first) {
      total += bytes.length;
      compressed += gzipped;
    }
    console.log(`  ${name.padEnd(18)} ${String(bytes.length).padStart(7)} bytes ` +
      `(${gzipped} gzipped)${first ? '' : ', loaded only when needed'}`);
  }
  console.log(`  first load: ${total} bytes (${compressed} gzipped; goal: under 300 KB)`);
}
