// What the page's tests share: the built page served from a local origin that records every
// request, the machine's own Chromium, sample clients laid out under the names a user drops,
// and what the scanner prints for the same files: its JSON line, its text and its
// catalogue entry.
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

// A fresh page at `url`; `requests` collects the URL of every request it makes, `errors` every
// error the page threw and every error in its console (a request the content policy
// refused is one).
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({acceptDownloads: true, ...options});
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text().slice(0, 300)}`);
  });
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

// What the scanner prints on standard error with `args`, run in `cwd`, and its exit code.
export function scannerErrors(args, cwd) {
  const run = spawnSync(scanner, args, {encoding: 'utf8', cwd});
  return {status: run.status, stderr: run.stderr};
}

// What the scanner prints with `args` (exit code 0 or 1), as text.
export function scannerOutput(args, options = {}) {
  const run = spawnSync(scanner, args, {encoding: 'utf8', maxBuffer: kScannerOutputLimit, ...options});
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`l2buildinfo-scan ${args.join(' ')}: exit code ${run.status}: ${run.stderr}`);
  }
  return run.stdout;
}

// The scanner's JSON lines for the clients under `clientPath` (an engine file, with the core
// library found beside it, or a folder), parsed, in its order. With --hash, as the page takes
// the libraries' SHA-256 wherever the browser gives it Web Crypto; `hash` false for the lines
// of a page that could not; with `catalogue` (a file) in force after the built-in one.
export function scannerJsonLines(clientPath, {hash = true, catalogue = null} = {}) {
  return scannerOutput(['--json', ...(hash ? ['--hash'] : []),
    ...(catalogue ? ['--catalogue', catalogue] : []), clientPath])
    .split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// The scanner's one JSON line for the client at `clientPath`.
export function scannerJson(clientPath, options) {
  const lines = scannerJsonLines(clientPath, options);
  if (lines.length !== 1) throw new Error(`${clientPath}: ${lines.length} clients, not one`);
  return lines[0];
}

// The scanner's text for the one client at `clientPath`, with --hash: each fact's label and
// what follows it, {text, cause} (the cause being what the scanner writes in parentheses
// after a missing fact, else null), and its problems.
export function scannerFacts(clientPath) {
  const lines = [];
  for (const line of scannerOutput(['--hash', clientPath]).split('\n').slice(1)) {
    const match = /^  (\S(?:.*?\S)?)  +(.*)$/.exec(line);
    if (match) lines.push({label: match[1], value: match[2]});
  }
  const problems = lines.filter((line) => line.label === 'problem').map((line) => line.value);
  const facts = {};
  for (const {label, value} of lines) {
    if (label === 'problem') continue;
    // "none  (Engine.dll: …)": a fact's own text may hold two spaces and parentheses too
    // ("2014-05-13T16:53:20Z  (time stamp 1400000000)"); only a problem is a cause.
    const cause = problems.find((problem) => value.endsWith(`  (${problem})`));
    facts[label] = cause === undefined ? {text: value, cause: null} :
      {text: value.slice(0, -(cause.length + 4)), cause};
  }
  return {facts, problems};
}

// The text l2buildinfo-scan --draft-entry prints for the one client at `clientPath`, with
// the client's folder in its first line ("# /tmp/x/system: …") written as `shownAs` (the
// page names the client by the path it was given under). The tests' folders hold no ": ".
export function scannerDraftEntry(clientPath, shownAs) {
  const text = scannerOutput(['--draft-entry', clientPath]);
  const folderEnd = text.indexOf(': ');
  if (!text.startsWith(`# ${path.dirname(clientPath)}`) || folderEnd < 0) {
    throw new Error(`not an entry for ${clientPath}: ${text}`);
  }
  return `# ${shownAs}` + text.slice(folderEnd);
}

// What the page says under "Problems" when there are none, of the libraries alone: the file
// cipher, which the other files of the client's folder hold, is not known.
export const noProblemsInLibraries = 'None in the libraries given; the file cipher needs the client\'s folder.';

// What the page says, where the scanner says it of the client's folder, of the files it was
// given: the one difference between the page's problems and the scanner's.
export function pageWords(problem) {
  return problem.replace(/^no Core\.dll beside /, 'no Core.dll among the files given beside ');
}

// The scanner's JSON line as the page gives it for the same files: its problems in the
// page's words.
export function asPageLine(line) {
  return {...line, problems: line.problems.map(pageWords)};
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

// What a person sees in the result now: the release, the facts by their keys (each the text
// in its place, which for a missing fact is the problem that stopped it), the problems and
// what the buttons offer.
export async function seenNow(page) {
  return page.evaluate(() => {
    const text = (element) => (element ? element.innerText : null);
    const all = (selector, map) => Array.from(document.querySelectorAll(selector), map);
    const facts = {};
    const causes = {};
    const states = {};
    const labels = {};
    for (const fact of document.querySelectorAll('#facts .fact')) {
      const key = fact.dataset.key;
      const cause = fact.querySelector('dd .cause');
      facts[key] = text(fact.querySelector('dd'));
      causes[key] = cause ? cause.innerText : null;
      states[key] = fact.dataset.state;
      labels[key] = text(fact.querySelector('dt'));
    }
    // As written, whether its list is folded or not.
    const release = (item) => ({
      title: item.querySelector('.candidate-title').textContent,
      reason: item.querySelector('.reason').textContent,
    });
    return {
      release: text(document.getElementById('release-heading')),
      sentence: text(document.getElementById('release-sentence')),
      reason: text(document.querySelector('#release-why .reason')),
      candidates: all('#candidates > li', release),
      ruledOut: all('#ruled-out > li', release),
      // Each release's sources, in the order shown; the page lists them folded.
      sources: all('#result details.sources li', (item) => item.textContent),
      links: all('#result details.sources a', (link) => ({
        text: link.textContent, href: link.getAttribute('href'), target: link.target, rel: link.rel})),
      nextSteps: all('#next-steps li', text),
      hints: all('#hints li', text),
      facts,
      causes,
      states,
      labels,
      files: all('#files-read li', text),
      problems: all('#problems li', text),
      downloadEnabled: !document.getElementById('download').disabled,
      copyEnabled: !document.getElementById('copy-json').disabled,
      entryEnabled: !document.getElementById('copy-entry').disabled,
      actionNote: text(document.getElementById('action-note')),
    };
  });
}

// The facts of a page's result as the scanner's text has them: for each fact the page shows
// whose label the scanner prints, {text, cause}, the cause in the page's words.
export function asScannerFacts(seen) {
  const facts = {};
  for (const [key, label] of Object.entries(seen.labels)) {
    facts[label] = seen.causes[key] === null ? {text: seen.facts[key], cause: null} :
      {text: null, cause: seen.causes[key]};
  }
  return facts;
}

// The scanner's way of writing a release: "Main · Gracia Epilogue (NA, RU)".
export function releaseName(release) {
  return `${release.line} · ${release.name}` +
    (release.regions.length > 0 ? ` (${release.regions.join(', ')})` : '');
}

// What a line of the list says, from the scanner's JSON line for the same client.
const verdictHeadings = {
  noVersion: 'Not known',
  unknownNumber: 'Not in the catalogue',
  ambiguous: 'Could not be told apart',
  dateFitsNone: 'The build date fits none of the releases',
  exact: 'Listed for several releases',
};

export function expectedLine(line, prefix) {
  const settled = line.verdict === 'one' || (line.verdict === 'exact' && line.releases.length === 1);
  const problems = line.problems.length;
  return {
    place: line.folder.slice(prefix.length),
    release: settled ? `${releaseName(line.releases[0])} · ${line.releases[0].confidence} confidence` :
      verdictHeadings[line.verdict],
    protocol: line.protocolVersion === null ? 'none' : String(line.protocolVersion),
    built: line.buildDate === null ? 'unknown' : line.buildDate.slice(0, 10),
    problems: problems === 0 ? '' : `${problems} problem${problems === 1 ? '' : 's'}`,
  };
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

// The text a button put on the clipboard, once the note beside it says it did.
async function copied(page, button, note, said) {
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.evaluate((id) => { document.getElementById(id).textContent = ''; }, note);
  await page.click(button);
  await page.locator('#' + note, {hasText: said}).waitFor();
  return page.evaluate(() => navigator.clipboard.readText());
}

// The text "Copy JSON" put on the clipboard.
export function copiedJson(page) {
  return copied(page, '#copy-json', 'action-note', 'JSON copied.');
}

// The text "Copy catalogue entry" put on the clipboard.
export function copiedEntry(page) {
  return copied(page, '#copy-entry', 'action-note', 'Catalogue entry copied.');
}

// The text "Copy all as JSON Lines" put on the clipboard.
export function copiedLines(page) {
  return copied(page, '#copy-all', 'list-note', /JSON lines? copied\./);
}

// The lines of the list of clients as a person sees them: of a client's problems, how many
// (the problems named below the count are in namedProblems).
export async function listed(page) {
  return page.locator('#client-rows tr').evaluateAll((rows) => rows.map((row) => {
    const [place, release, protocol, built, problems] =
      Array.from(row.querySelectorAll('th, td'), (cell) => {
        const count = cell.querySelector('.problem-count');
        return count ? count.innerText : cell.innerText;
      });
    return {place, release, protocol, built, problems};
  }));
}

// The problems each line of the list names, as a person reads them.
export async function namedProblems(page) {
  return page.locator('#client-rows tr').evaluateAll((rows) => rows.map((row) =>
    Array.from(row.querySelectorAll('.row-problems li'), (item) => item.innerText)));
}

// Hands `files` (paths on this machine: files or folders) to the page as the browser's own
// drag and drop delivers them, dropped on the drop zone.
export async function drop(opened, files) {
  const session = await opened.context.newCDPSession(opened.page);
  await opened.page.locator('#drop').scrollIntoViewIfNeeded();
  const box = await opened.page.locator('#drop').boundingBox();
  const data = {items: [], files, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', {type, x: box.x + 20, y: box.y + 20, data});
  }
}

// Requests that left the page's own origin (data: and blob: URLs stay in the tab).
export function foreignRequests(requests, origin) {
  return requests.filter((url) => !url.startsWith(origin + '/') && !/^(data|blob):/.test(url));
}
