// Time from handing a realistic client to the page until its result is shown, in the
// machine's headless Chromium; the same for a client whose protocol text is 32 MiB; and the
// page's weight. The realistic client is made from the sample libraries: the engine grown
// to about 12 MiB and the core to about 3 MiB with filler bytes in their last section, the
// core's build path at the very end so that the search for it crosses the whole image. It
// is handed over twice: as its two libraries, and as its whole folder, whose system folder
// also holds kSystemFiles other files (a third of them marked as encrypted), of which the
// page reads the first bytes for the file cipher after it has shown the release.
//   node bench/web/time_to_result.mjs   (after the web and win32 builds; L2BI_PAGE, L2BI_DLLS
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

// Hands `files` (or the folder `folder`) over `perPage` times on each of `pages` fresh pages
// of each site and returns, per site, the times from handover to the first result and to
// the complete one (the same where the page has no second step).
async function timeToResult(browser, sites, {files, folder}, pages, perPage) {
  const times = sites.map(() => ({result: [], complete: []}));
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
        // Each measure once it is there: the first result, then the complete one.
        const measure = (name) => page.evaluate((entry) => new Promise((resolve) => {
          const look = () => {
            const found = performance.getEntriesByName(entry);
            if (found.length > 0) resolve(found[0].duration);
            else if (!document.querySelector('#result[aria-busy="true"]') && entry !== 'l2bi-result') resolve(null);
            else setTimeout(look, 5);
          };
          look();
        }), name);
        const result = await measure('l2bi-result');
        const complete = await measure('l2bi-complete');
        times[index].result.push(result);
        times[index].complete.push(complete ?? result);
        shown[index] = `${await page.locator('#version').innerText()}, ` +
          `${(await page.locator('#protocol-text').innerText()).length} characters of protocol text shown`;
        const cipher = page.locator('#file-cipher');
        if (await cipher.count() > 0) shown[index] += `, file cipher ${await cipher.innerText()}`;
      }
      await context.close();
    }
  }
  return {times, shown};
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, fastest ${sorted[0].toFixed(1)} ms, ` +
    `slowest ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

function report(label, what, labels, {times, shown}, goal) {
  console.log(`${label}: ${what}`);
  for (const [index, name] of labels.entries()) {
    const {result, complete} = times[index];
    console.log(`  ${name}: shown: ${shown[index]}`);
    console.log(`    to the release and the facts, over ${result.length} handovers: ${summary(result)}${goal}`);
    if (complete.some((value, i) => value !== result[i])) {
      console.log(`    to the file cipher as well: ${summary(complete)}`);
    }
  }
}

const dirs = [pageDir, ...(baselineDir ? [baselineDir] : [])];
const labels = ['this page', ...(baselineDir ? ['baseline'] : [])];
const sites = await Promise.all(dirs.map((dir) => startServer(dir)));
const browser = await launchBrowser();
try {
  const goal = ' (goal: under 100 ms)';
  report('realistic client, its two libraries', `Engine.dll ${mib(engine)} MiB, Core.dll ${mib(core)} MiB`,
    labels, await timeToResult(browser, sites, {files: [engine, core]}, kRounds, kPerPage), goal);
  report('realistic client, its folder', `the libraries and ${kSystemFiles} other files in system/`,
    labels, await timeToResult(browser, sites, {folder: realisticDir}, kRounds / 2, kPerPage), goal);
  report('protocol text of 32 MiB', `Engine.dll ${mib(longEngine)} MiB`, labels,
    await timeToResult(browser, sites, {files: [longEngine, path.join(longTextDir, 'Core.dll')]}, 2, 2), '');
} finally {
  await browser.close();
  for (const site of sites) site.server.close();
}

for (const [index, dir] of dirs.entries()) {
  let total = 0;
  let compressed = 0;
  console.log(`${labels[index]}:`);
  for (const name of fs.readdirSync(dir).sort()) {
    const bytes = fs.readFileSync(path.join(dir, name));
    total += bytes.length;
    compressed += zlib.gzipSync(bytes, {level: 9}).length;
    console.log(`  ${name.padEnd(12)} ${String(bytes.length).padStart(7)} bytes`);
  }
  console.log(`  page weight: ${total} bytes (${compressed} gzipped; goal: under 300 KB)`);
}
