// What the page's benchmarks share: where the builds are (L2BI_PAGE, L2BI_DLLS, L2BI_SCANNER
// and L2BI_BENCH_WORK name others), the realistic libraries grown from the samples, a median,
// and how a measure is taken in the page's own clock under its content policy.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageDir = process.env.L2BI_PAGE ?? path.join(root, 'build/web');
export const dllDir = process.env.L2BI_DLLS ?? path.join(root, 'build/win32/tests/e2e/dlls');
export const scanner = process.env.L2BI_SCANNER ?? path.join(root, 'build/host/l2buildinfo-scan');
export const workDir = (name) =>
  path.join(process.env.L2BI_BENCH_WORK ?? path.join(root, 'build/web-bench'), name);
export const {launchBrowser, startServer} = await import(path.join(root, 'tests/web/harness.mjs'));
const {growLastSection} = await import(path.join(root, 'tests/web/grown_library.mjs'));

// A sample library grown by `extra` bytes of filler, then `tail`.
export const grown = (name, extra, tail = Buffer.alloc(0)) =>
  growLastSection(fs.readFileSync(path.join(dllDir, name)), extra, tail).bytes;

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// An init script: window.l2biDone is set, in the page's clock, each time the list is done.
export function markDone() {
  new MutationObserver(() => {
    const clients = document.getElementById('clients');
    if (clients.getAttribute('aria-busy') === 'false') window.l2biDone = performance.now();
  }).observe(document, {attributes: true, subtree: true, attributeFilter: ['aria-busy']});
}

// The page's window.NAME once it is set (the page's content policy allows no waitForFunction).
export function whenSet(page, name) {
  return page.evaluate((key) => new Promise((resolve) => {
    const look = () => (window[key] !== undefined ? resolve(window[key]) : setTimeout(look, 5));
    look();
  }), name);
}

// An init script: a page that only reads the bytes of the libraries picked or in the folder
// picked (the files named *.dll), as any page must, and nothing more: the floor for the same
// work. window.l2biFloor is the time it took, in the page's clock, from the files' change
// event, which came at window.l2biFloorAt.
export function readBytesOnly() {
  document.addEventListener('change', async (event) => {
    if (event.target.id !== 'files' && event.target.id !== 'folder') return;
    event.stopImmediatePropagation();
    const start = performance.now();
    await Promise.all(Array.from(event.target.files).filter((file) => /\.dll$/i.test(file.name))
      .map((file) => file.arrayBuffer()));
    window.l2biFloorAt = start;
    window.l2biFloor = performance.now() - start;
  }, true);
}

// An init script: a page that, given one archive, only reads the parts of it listed in
// `parts` ([offset, size], in order), one read after another, as a reader that must reach
// each of them must: the floor for reading an archive by parts. Sets window.l2biFloor and
// window.l2biFloorAt as readBytesOnly does.
export function readPartsOnly(parts) {
  document.addEventListener('change', async (event) => {
    if (event.target.id !== 'files') return;
    event.stopImmediatePropagation();
    const start = performance.now();
    const [file] = event.target.files;
    for (const [offset, size] of parts) await file.slice(offset, offset + size).arrayBuffer();
    window.l2biFloorAt = start;
    window.l2biFloor = performance.now() - start;
  }, true);
}
