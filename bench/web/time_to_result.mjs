// Time from handing a realistic client to the page until its result is shown, in the
// machine's headless Chromium, and the page's weight. The client is made from the sample
// libraries: the engine grown to about 12 MiB and the core to about 3 MiB with filler
// bytes in their last section, the core's build path at the very end so that the search
// for it crosses the whole image.
//   node bench/web/time_to_result.mjs   (after the web and win32 builds)
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = process.env.L2BI_PAGE ?? path.join(root, 'build/web');
const dllDir = process.env.L2BI_DLLS ?? path.join(root, 'build/win32/tests/e2e/dlls');
const outDir = path.join(root, 'build/web-bench');
const {launchBrowser, startServer} = await import(path.join(root, 'tests/web/harness.mjs'));

const kRounds = 8;     // fresh pages
const kPerPage = 4;    // handovers on each page

// The library at `source` with its last section grown by `extra` bytes of filler and then
// `tail`, headers adjusted to match: SizeOfRawData, VirtualSize and SizeOfImage.
function grow(source, extra, tail) {
  const original = fs.readFileSync(source);
  const pe = original.readUInt32LE(0x3C);                    // e_lfanew
  const sections = original.readUInt16LE(pe + 6);            // NumberOfSections
  const optional = pe + 24;
  const table = optional + original.readUInt16LE(pe + 20);   // SizeOfOptionalHeader
  const fileAlign = original.readUInt32LE(optional + 36);
  const sectionAlign = original.readUInt32LE(optional + 32);
  const last = table + 40 * (sections - 1);
  const rawPointer = original.readUInt32LE(last + 20);
  const rawSize = original.readUInt32LE(last + 16);
  if (rawPointer + rawSize !== original.length) throw new Error(`${source}: data after its last section`);
  const align = (value, to) => Math.ceil(value / to) * to;
  const grownRaw = align(rawSize + extra + tail.length, fileAlign);
  const filler = Buffer.alloc(grownRaw - rawSize);
  let state = 0x2545F491;
  for (let i = 0; i < extra; ++i) {  // xorshift: bytes of every value, as code and data have
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    filler[i] = state & 0xFF;
  }
  tail.copy(filler, extra);
  const grown = Buffer.concat([original, filler]);
  grown.writeUInt32LE(grownRaw, last + 16);
  grown.writeUInt32LE(grownRaw, last + 8);
  const virtualAddress = grown.readUInt32LE(last + 12);
  grown.writeUInt32LE(align(virtualAddress + grownRaw, sectionAlign), optional + 56);
  return grown;
}

fs.mkdirSync(outDir, {recursive: true});
const engine = path.join(outDir, 'Engine.dll');
const core = path.join(outDir, 'Core.dll');
fs.writeFileSync(engine, grow(path.join(dllDir, 'engine_worked.dll'), 12 << 20, Buffer.alloc(0)));
fs.writeFileSync(core, grow(path.join(dllDir, 'core_no_path.dll'), 3 << 20,
  Buffer.from('\0E:\\build\\l2\\Core\\Inc\\UnTemplate.h\0', 'latin1')));

const site = await startServer(pageDir);
const browser = await launchBrowser();
const times = [];
let shown = '';
try {
  for (let round = 0; round < kRounds; ++round) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(site.origin + '/');
    await page.waitForTimeout(300);  // a person drops files after the page has loaded
    for (let i = 0; i < kPerPage; ++i) {
      await page.evaluate(() => {
        performance.clearMeasures();
        document.getElementById('result').hidden = true;
      });
      await page.setInputFiles('#files', [engine, core]);
      await page.locator('#result').waitFor({state: 'visible'});
      times.push(await page.evaluate(() => performance.getEntriesByName('l2bi-result')[0].duration));
      shown = `${await page.locator('#version').innerText()}, ${await page.locator('#build-path').innerText()}`;
    }
    await context.close();
  }
} finally {
  await browser.close();
  site.server.close();
}

times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
const mib = (file) => (fs.statSync(file).size / 1048576).toFixed(1);
console.log(`client: Engine.dll ${mib(engine)} MiB, Core.dll ${mib(core)} MiB; shown: ${shown}`);
console.log(`time to result over ${times.length} handovers: median ${at(0.5).toFixed(1)} ms, ` +
  `fastest ${times[0].toFixed(1)} ms, slowest ${times[times.length - 1].toFixed(1)} ms (goal: under 100 ms)`);

let total = 0;
let compressed = 0;
for (const name of fs.readdirSync(pageDir).sort()) {
  const bytes = fs.readFileSync(path.join(pageDir, name));
  total += bytes.length;
  compressed += zlib.gzipSync(bytes, {level: 9}).length;
  console.log(`  ${name.padEnd(12)} ${String(bytes.length).padStart(7)} bytes`);
}
console.log(`page weight: ${total} bytes (${compressed} gzipped; goal: under 300 KB)`);
