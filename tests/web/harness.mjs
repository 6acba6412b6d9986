// What the page's tests share: the built page served from a local origin that records every
// request, the machine's own Chromium, sample clients laid out under the names a user drops,
// and the scanner's JSON line for the same files.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before} from 'node:test';
import {chromium} from 'playwright-core';

export const pageDir = process.env.L2BI_PAGE;
export const dllDir = process.env.L2BI_DLLS;
export const workDir = process.env.L2BI_WORK;
// The reader tests' sample libraries (host build), which carry a debug record and a
// version resource.
export const samplesDir = process.env.L2BI_READER_SAMPLES;
const scanner = process.env.L2BI_SCANNER;

// Stops the tests at once, saying which build is missing, when one is.
export function requireBuilds() {
  for (const [what, file] of [['the page (web preset)', path.join(pageDir ?? '', 'index.html')],
    ['the sample clients (win32 preset)', path.join(dllDir ?? '', 'engine_worked.dll')],
    ['the scanner (host preset)', scanner ?? '']]) {
    if (!fs.existsSync(file)) throw new Error(`${what} is not built: ${file} is missing`);
  }
}

const contentTypes = {'.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript'};

// Serves the page's folder on 127.0.0.1 and nothing else.
export async function startServer(folder = pageDir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    const file = path.join(folder, path.basename(name));
    if (name.includes('/') || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'content-type': contentTypes[path.extname(file)] ?? 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

// The server and the browser for one file's tests: started before them, stopped after.
export function suiteSetUp() {
  const suite = {};
  before(async () => {
    requireBuilds();
    suite.site = await startServer();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    suite.site?.server.close();
  });
  return suite;
}

// Playwright starts it with a fresh profile folder of its own each time; `extraArgs` go
// on its command line after the usual ones.
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...extraArgs],
  });
}

// A fresh page at `url`; `requests` collects the URL of every request it makes.
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({acceptDownloads: true, ...options});
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return {context, page, requests, errors};
}

// A folder under the work folder holding `files`: {name as dropped: a sample library's
// name without .dll, or bytes}.
export function lay(folder, files) {
  const dir = path.join(workDir, folder);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  for (const [name, source] of Object.entries(files)) {
    const target = path.join(dir, name);
    fs.mkdirSync(path.dirname(target), {recursive: true});
    if (typeof source === 'string') fs.copyFileSync(path.join(dllDir, source + '.dll'), target);
    else fs.writeFileSync(target, source);
  }
  return dir;
}

// Room for what the scanner prints of a library's longest texts.
const kScannerOutputLimit = 1 << 30;

// The scanner's JSON line for the client at `clientPath` (its engine file, with the core
// library found beside it, or a folder holding one client), parsed. With --hash, as the page
// takes the libraries' SHA-256 wherever the browser gives it Web Crypto; `hash` false for
// the line of a page that could not.
export function scannerJson(clientPath, {hash = true} = {}) {
  const args = ['--json', ...(hash ? ['--hash'] : []), clientPath];
  const run = spawnSync(scanner, args, {encoding: 'utf8', maxBuffer: kScannerOutputLimit});
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`l2buildinfo-scan ${args.join(' ')}: exit code ${run.status}: ${run.stderr}`);
  }
  return JSON.parse(run.stdout);
}

// The bytes of info.txt as the scanner writes them for the client at `clientPath`.
export function scannerInfoTxt(clientPath) {
  const run = spawnSync(scanner, ['--info-txt', '-', clientPath], {maxBuffer: kScannerOutputLimit});
  if (run.status !== 0) {
    throw new Error(`l2buildinfo-scan --info-txt - ${clientPath}: exit code ${run.status}: ${run.stderr}`);
  }
  return run.stdout;
}

// The members that come from the files' bytes, without the paths where they were found.
export function facts(line) {
  const {folder, engine, core, ...rest} = line;
  return rest;
}

// What a person sees in the result, as text, once the page has read all it reads of the
// files (within `timeout` ms): the result is busy until then, as the digests and the file
// cipher follow the first answer.
export async function shown(page, timeout = 30000) {
  await page.locator('#result[aria-busy="false"]').waitFor({state: 'visible', timeout});
  return seenNow(page);
}

// What a person sees in the result now.
export async function seenNow(page) {
  const text = (id) => page.locator(id).innerText();
  // A row of the facts that the page leaves out is null.
  const row = async (id) => (await page.locator(id).isVisible() ? text(id) : null);
  return {
    release: await text('#release-name'),
    releaseDetail: await text('#release-detail'),
    candidates: await page.locator('#candidates > li > span').allInnerTexts(),
    // Each release's sources, in the order shown; the page lists them folded.
    sources: await page.locator('.release details.sources li').allTextContents(),
    version: await text('#version'),
    protocolText: await text('#protocol-text'),
    buildDate: await text('#build-date'),
    buildPath: await text('#build-path'),
    folderClaim: await row('#folder-claim'),
    fileCipher: await text('#file-cipher'),
    files: await text('#files-read'),
    libraries: Object.fromEntries(await Promise.all(
      ['engine-pdb', 'engine-version', 'engine-sha256', 'core-pdb', 'core-version', 'core-sha256']
        .map(async (id) => [id, await row('#' + id)]))),
    problems: await page.locator('#problems li').allInnerTexts(),
    downloadEnabled: await page.locator('#download').isEnabled(),
    copyEnabled: await page.locator('#copy-json').isEnabled(),
  };
}

// The scanner's way of writing a release: "Main · Gracia Epilogue (NA, RU)".
export function releaseName(release) {
  return `${release.line} · ${release.name}` +
    (release.regions.length > 0 ? ` (${release.regions.join(', ')})` : '');
}

// The bytes of info.txt as the page's "Download info.txt" saves it.
export async function downloadInfoTxt(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assertName(download.suggestedFilename());
  return fs.readFileSync(await download.path());
}

function assertName(name) {
  if (name !== 'info.txt') throw new Error(`the download is named ${name}, not info.txt`);
}

// The text "Copy JSON" put on the clipboard.
export async function copiedJson(page) {
  await page.click('#copy-json');
  await page.locator('#action-note', {hasText: 'JSON copied.'}).waitFor();
  return page.evaluate(() => navigator.clipboard.readText());
}

// Requests that left the page's own origin (data: and blob: URLs stay in the tab).
export function foreignRequests(requests, origin) {
  return requests.filter((url) => !url.startsWith(origin + '/') && !/^(data|blob):/.test(url));
}
