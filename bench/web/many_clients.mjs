// A folder of 100 realistic clients (each an Engine.dll of 12 MiB and a Core.dll of 3 MiB in
// its system folder, with a few other files whose first bytes tell the file cipher), listed
// by the page in the machine's headless Chromium on fresh pages, round for round beside
// l2buildinfo-scan --json --hash on the same folder in the same run (goal: the page within 3x
// the scanner), and beside two floors for the same work: a page that only reads the libraries'
// bytes on its own thread, and one that reads them in as many workers as this page makes. The
// page's list is checked against the scanner's lines.
//   node bench/web/many_clients.mjs   (after the host, win32 and web builds; L2BI_PAGE,
//   L2BI_DLLS, L2BI_SCANNER and L2BI_BENCH_WORK name other folders and the scanner;
//   L2BI_BASELINE_PAGE another build of the page, measured round for round beside this one)
import crypto from 'node:crypto';
import fs from 'node:fs';
import {spawnSync} from 'node:child_process';
import os from 'node:os';
import path from 'node:path';

import {grown, launchBrowser, markDone, median, pageDir, readBytesOnly, scanner, startServer,
  whenSet, workDir} from './page_bench.mjs';

const baselineDir = process.env.L2BI_BASELINE_PAGE;
const outDir = workDir('many');
const kClients = 100;
const kOtherFiles = 20;  // in each system folder besides the libraries
const kRounds = Number(process.env.L2BI_BENCH_ROUNDS ?? 3);

fs.rmSync(outDir, {recursive: true, force: true});
const engine = grown('engine_worked.dll', 12 << 20);
for (let i = 0; i < kClients; ++i) {
  const system = path.join(outDir, `client-${String(i).padStart(3, '0')}`, 'system');
  fs.mkdirSync(system, {recursive: true});
  fs.writeFileSync(path.join(system, 'Engine.dll'), engine);
  // Each core its own, as each client's build is.
  fs.writeFileSync(path.join(system, 'Core.dll'), grown('core_no_path.dll', 3 << 20,
    Buffer.from(`\0E:\\build${i}\\l2\\Core\\Inc\\UnTemplate.h\0`, 'latin1')));
  for (let f = 0; f < kOtherFiles; ++f) {
    const file = crypto.randomBytes(4096);
    if (f % 3 === 0) Buffer.from('Lineage2Ver413', 'utf16le').copy(file);
    fs.writeFileSync(path.join(system, `file${f}.dat`), file);
  }
}


function scan() {
  const start = process.hrtime.bigint();
  const run = spawnSync(scanner, ['--json', '--hash', outDir], {maxBuffer: 1 << 30});
  const time = Number(process.hrtime.bigint() - start) / 1e6;
  if (run.status !== 0 && run.status !== 1) throw new Error(String(run.stderr));
  return {time, lines: run.stdout.toString().split('\n').filter(Boolean).map((line) => JSON.parse(line))};
}

// A fresh page of `site` with the init scripts `scripts`, loaded as a person finds it.
async function freshPage(browser, site, ...scripts) {
  const context = await browser.newContext();
  for (const script of scripts) await context.addInitScript(script);
  const page = await context.newPage();
  await page.goto(site.origin + '/');
  await page.waitForTimeout(300);
  return {context, page};
}

// The folder given to a fresh page that only reads the libraries' bytes: its time.
async function floorRound(browser, site) {
  const {context, page} = await freshPage(browser, site, readBytesOnly);
  await page.setInputFiles('#folder', outDir);
  const time = await whenSet(page, 'l2biFloor');
  await context.close();
  return time;
}

// The floor of a page that reads in workers, as this page does: a fresh page whose init
// script hands the libraries of the folder picked (the files named *.dll) to as many workers
// as the device has processors, each reading four at a time and nothing more.
// window.l2biWorkerFloor is the time it took, workers' start included, in the page's clock.
function readBytesInWorkers() {
  document.addEventListener('change', async (event) => {
    if (event.target.id !== 'folder') return;
    event.stopImmediatePropagation();
    const start = performance.now();
    const files = Array.from(event.target.files).filter((file) => /\.dll$/i.test(file.name));
    const count = navigator.hardwareConcurrency || 2;
    await Promise.all(Array.from({length: count}, (unused, lane) => new Promise((resolve) => {
      const worker = new Worker('read_worker.js');
      worker.onmessage = () => {
        worker.terminate();
        resolve();
      };
      worker.postMessage(files.filter((file, at) => at % count === lane));
    })));
    window.l2biWorkerFloor = performance.now() - start;
  }, true);
}
const readWorker = `onmessage = async (event) => {
  const files = event.data;
  let next = 0;
  const lane = async () => { while (next < files.length) await files[next++].arrayBuffer(); };
  await Promise.all([lane(), lane(), lane(), lane()]);
  postMessage(null);
};
`;

// The page's folder with read_worker.js beside it, served, for readBytesInWorkers.
function workerFloorSite() {
  const dir = workDir('many-floor-page');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.cpSync(pageDir, dir, {recursive: true});
  fs.writeFileSync(path.join(dir, 'read_worker.js'), readWorker);
  return startServer(dir);
}

async function workerFloorRound(browser, site) {
  const {context, page} = await freshPage(browser, site, readBytesInWorkers);
  await page.setInputFiles('#folder', outDir);
  const time = await whenSet(page, 'l2biWorkerFloor');
  await context.close();
  return time;
}

// An init script: window.l2biWorkers counts the workers the page makes for a list's clients.
function countWorkers() {
  const Made = window.Worker;
  window.l2biWorkers = 0;
  window.Worker = function (url, ...rest) {
    if (String(url).endsWith('library_worker.js')) ++window.l2biWorkers;
    return new Made(url, ...rest);
  };
  window.Worker.prototype = Made.prototype;
}

async function pageRound(browser, site) {
  const {context, page} = await freshPage(browser, site, markDone, countWorkers);
  const start = await page.evaluate(() => performance.now());
  await page.setInputFiles('#folder', outDir);
  const done = await whenSet(page, 'l2biDone');
  const rows = await page.locator('#client-rows tr').count();
  const status = await page.locator('#status').innerText();
  const workers = await page.evaluate(() => window.l2biWorkers);
  await context.close();
  return {time: done - start, rows, status, workers};
}

const dirs = [pageDir, ...(baselineDir ? [baselineDir] : [])];
const labels = ['this page', ...(baselineDir ? ['baseline'] : [])];
const sites = await Promise.all(dirs.map((dir) => startServer(dir)));
const browser = await launchBrowser();
const floorSite = await workerFloorSite();
const times = {scanner: [], floor: [], workerFloor: [], pages: dirs.map(() => [])};
let said;
const seen = dirs.map(() => null);
try {
  scan();  // the files in the page cache for both, as for a person's second look
  for (let round = 0; round < kRounds; ++round) {
    const scanned = scan();
    times.scanner.push(scanned.time);
    said = scanned.lines;
    times.floor.push(await floorRound(browser, sites[0]));
    times.workerFloor.push(await workerFloorRound(browser, floorSite));
    for (const [index, site] of sites.entries()) {
      const listed = await pageRound(browser, site);
      times.pages[index].push(listed.time);
      seen[index] = listed;
    }
  }
} finally {
  await browser.close();
  for (const site of [...sites, floorSite]) site.server.close();
}
console.log(`${kClients} clients (Engine.dll 12 MiB, Core.dll 3 MiB and ${kOtherFiles} other files ` +
  `each) on ${os.cpus().length} processors, over ${kRounds} rounds:`);
console.log(`  l2buildinfo-scan --json --hash: median ${median(times.scanner).toFixed(0)} ms, ` +
  `${said.length} lines`);
console.log(`  floor, a fresh page only reading the ${2 * kClients} libraries' bytes: median ` +
  `${median(times.floor).toFixed(0)} ms (${(median(times.floor) / median(times.scanner)).toFixed(2)}x the scanner)`);
console.log(`  floor in workers, the same bytes read by as many workers as this page makes: median ` +
  `${median(times.workerFloor).toFixed(0)} ms (${(median(times.workerFloor) / median(times.scanner)).toFixed(2)}x the scanner)`);
for (const [index, label] of labels.entries()) {
  const {rows, status, workers} = seen[index];
  console.log(`  ${label}: median ${median(times.pages[index]).toFixed(0)} ms, ${rows} lines, ` +
    `${workers} workers; "${status}"`);
  console.log(`    ratio: ${(median(times.pages[index]) / median(times.scanner)).toFixed(2)}x the ` +
    `scanner's time (round by round ${median(times.pages[index].map((t, i) => t / times.scanner[i])).toFixed(2)}x; ` +
    'goal: within 3x)');
  console.log(`    and ${(median(times.pages[index]) / median(times.floor)).toFixed(2)}x the page's floor, ` +
    `${(median(times.pages[index]) / median(times.workerFloor)).toFixed(2)}x the floor in workers`);
  if (rows !== said.length) console.log(`    the page listed ${rows} lines where the scanner printed ${said.length}`);
}
if (!process.env.L2BI_BENCH_KEEP) fs.rmSync(outDir, {recursive: true, force: true});
