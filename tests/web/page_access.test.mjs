// The page for everyone: the arrival of a result said in a live region with focus on its
// heading, values tied to their labels, every control and the drop zone's edge in WCAG AA
// contrast in both themes, everything done from the keyboard, a phone's small screen, and a
// console without errors while its content policy stays as strict as it was.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {drop, foreignRequests, lay, listed, openPage, pageDir, releaseName, scannerJson,
  scannerJsonLines, seenNow, shown, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();

// A folder of two clients beside the worked example's pair: every kind of control the page
// has is on screen once they are read.
function twoClients(name) {
  return path.join(lay(`access/${name}`, {
    'two/first/system/Engine.dll': 'engine_worked',
    'two/first/system/Core.dll': 'core_path',
    'two/second/system/Engine.dll': 'engine_label',
  }), 'two');
}

async function served(options = {}) {
  return openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write'], ...options});
}

test('a result is announced in a polite live region, and focus moves to its heading', async () => {
  const dir = lay('access/announced', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'broken/Engine.dll': Buffer.from('MZ but nothing more'), 'broken/Core.dll': 'core_path'});
  const expected = scannerJson(path.join(dir, 'Engine.dll'));
  const opened = await served();
  const {page} = opened;
  const status = page.locator('#status');
  assert.equal(await status.getAttribute('role'), 'status');
  assert.equal(await status.getAttribute('aria-live'), 'polite');
  await page.locator('#pick-files').focus();
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await shown(page);
  // The release by its name when it is one, else what the heading says instead.
  const settled = expected.verdict === 'one' ||
    (expected.verdict === 'exact' && expected.releases.length === 1);
  const heading = await page.locator('#release-heading').innerText();
  const announced = `Result: ${settled ? releaseName(expected.releases[0]) : heading}, protocol 152.`;
  // Still there once the digests are in: the live region does not empty itself.
  assert.equal(await status.innerText(), announced);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'release-heading');
  assert.equal(await page.locator('#release-heading').evaluate((heading) => heading.tagName), 'H2');
  assert.equal(await page.locator('#result').getAttribute('aria-labelledby'), 'release-heading');

  // Without a version: the verdict, and that there is none.
  await page.setInputFiles('#files', ['Engine.dll', 'Core.dll'].map((name) => path.join(dir, 'broken', name)));
  await page.locator('#status', {hasText: 'no protocol version'}).waitFor();
  assert.equal(await status.innerText(), 'Result: Not known, no protocol version.');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('each value is tied to its label: the facts are a description list', async () => {
  const dir = lay('access/labels', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  const opened = await served();
  await opened.page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  const seen = await shown(opened.page);
  const pairs = await opened.page.locator('#facts').evaluate((list) => ({
    tag: list.tagName,
    groups: Array.from(list.children, (group) => ({
      tag: group.tagName, children: Array.from(group.children, (child) => child.tagName)})),
  }));
  assert.equal(pairs.tag, 'DL');
  assert.ok(pairs.groups.length >= 4);
  for (const group of pairs.groups) assert.deepEqual(group, {tag: 'DIV', children: ['DT', 'DD']});
  // The accessibility tree pairs each term with its definition.
  const terms = await opened.page.getByRole('term').allInnerTexts();
  const definitions = await opened.page.getByRole('definition').allInnerTexts();
  assert.equal(terms[0], 'protocol');
  assert.equal(definitions[0], '152');
  assert.equal(terms.length, definitions.length);
  assert.equal(seen.facts.protocol, '152');
  await opened.context.close();
});

// WCAG's contrast ratio of each control's text against what lies behind it (4.5:1), and of
// the edge that shows where a control or the drop zone is (3:1), from the computed styles.
function contrastFailures() {
  const parse = (color) => {
    const [r, g, b, a = 1] = color.match(/[\d.]+/g).map(Number);
    return {r, g, b, a};
  };
  const luminance = ({r, g, b}) => {
    const [R, G, B] = [r, g, b].map((value) => {
      const v = value / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * R + 0.7152 * G + 0.0722 * B;
  };
  const ratio = (x, y) => {
    const [light, dark] = [luminance(x), luminance(y)].sort((a, b) => b - a);
    return (light + 0.05) / (dark + 0.05);
  };
  // The first opaque background from `element` outwards.
  const behind = (element) => {
    for (let at = element; at; at = at.parentElement) {
      const color = parse(getComputedStyle(at).backgroundColor);
      if (color.a === 1) return color;
    }
    return {r: 255, g: 255, b: 255, a: 1};
  };
  const failures = [];
  const check = (what, value, least) => {
    if (!(value >= least)) failures.push(`${what}: ${value.toFixed(2)} < ${least}`);
  };
  const drop = document.getElementById('drop');
  const dropEdge = parse(getComputedStyle(drop).borderTopColor);
  check('drop zone edge against its own background', ratio(dropEdge, behind(drop)), 3);
  check('drop zone edge against the page', ratio(dropEdge, behind(drop.parentElement)), 3);
  const controls = Array.from(document.querySelectorAll('button, a[href], summary'))
    .filter((control) => control.getClientRects().length > 0 && !control.disabled);
  for (const control of controls) {
    const style = getComputedStyle(control);
    const name = `${control.tagName.toLowerCase()} "${control.textContent.trim().slice(0, 30)}"`;
    check(`${name} text`, ratio(parse(style.color), behind(control)), 4.5);
    if (control.tagName !== 'BUTTON') continue;
    const fill = parse(style.backgroundColor);
    const edge = parseFloat(style.borderTopWidth) > 0 ? parse(style.borderTopColor) : fill;
    const outside = behind(control.parentElement);
    // A button is seen by its fill or, when it has none, by its edge; a button that looks
    // like a link (the list's places) by its text alone.
    if (fill.a === 1) check(`${name} fill`, ratio(fill, outside), 3);
    else if (edge.a === 1) check(`${name} edge`, ratio(edge, outside), 3);
  }
  return {failures, checked: controls.length};
}

for (const colorScheme of ['light', 'dark']) {
  test(`contrast of the drop zone's edge and of every control, ${colorScheme} theme`, async () => {
    const opened = await served({colorScheme});
    const {page} = opened;
    assert.deepEqual((await page.evaluate(contrastFailures)).failures, [], 'before anything is given');
    await page.setInputFiles('#folder', twoClients(`contrast_${colorScheme}`));
    await page.locator('#clients[aria-busy="false"]').waitFor();
    // Every fold opened, so that the links and lists inside are checked too.
    await page.evaluate(() => document.querySelectorAll('details').forEach((details) => { details.open = true; }));
    const {failures, checked} = await page.evaluate(contrastFailures);
    assert.deepEqual(failures, []);
    assert.ok(checked >= 12, `${checked} controls checked`);
    assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches),
      colorScheme === 'dark');
    await opened.context.close();
  });
}

test('everything from the keyboard: every control is reached with Tab, in order, and used with Enter or Space', async () => {
  const opened = await served();
  const {page} = opened;
  // Picking the folder is the file dialog's business: the page's part is its button.
  const chooserOpened = page.waitForEvent('filechooser');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pick-folder');
  await page.keyboard.press('Space');
  await (await chooserOpened).setFiles(twoClients('keyboard'));
  await page.locator('#clients[aria-busy="false"]').waitFor();

  // The controls on screen, in the order of the page, and those Tab reaches from the first.
  const describe = () => {
    const element = document.activeElement;
    return element === document.body ? null :
      `${element.tagName} ${element.id || element.textContent.trim().slice(0, 40)}`;
  };
  const onScreen = await page.evaluate(() => Array.from(
    document.querySelectorAll('button, a[href], summary, input, [tabindex]:not([tabindex="-1"])'))
    .filter((element) => element.checkVisibility() && !element.disabled)
    .map((element) => `${element.tagName} ${element.id || element.textContent.trim().slice(0, 40)}`));
  assert.ok(onScreen.length >= 10, onScreen.join(' | '));
  await page.locator('#pick-files').focus();
  const reached = [await page.evaluate(describe)];
  for (let i = 0; i < onScreen.length + 3; ++i) {
    // Each shows that it has the focus.
    const outline = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return {style: style.outlineStyle, width: parseFloat(style.outlineWidth)};
    });
    assert.ok(outline.style !== 'none' && outline.width >= 2, `${reached.at(-1)}: ${JSON.stringify(outline)}`);
    await page.keyboard.press('Tab');
    const now = await page.evaluate(describe);
    if (now === null || now === reached[0]) break;
    reached.push(now);
  }
  assert.deepEqual(reached, onScreen);

  // The second client, chosen with Enter on its line.
  await page.locator('#client-rows tr').nth(1).locator('button').focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'release-heading');
  assert.equal((await seenNow(page)).release, (await listed(page))[1].release);
  // Its JSON line copied with Space, its fold opened with Enter, its info.txt with Enter.
  await page.locator('#copy-json').focus();
  await page.keyboard.press('Space');
  await page.locator('#action-note', {hasText: 'JSON copied.'}).waitFor();
  await page.locator('details.json summary').focus();
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('details.json').evaluate((details) => details.open), true);
  await page.locator('#download').focus();
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.equal(download.suggestedFilename(), 'info.txt');
  await page.locator('#copy-all').focus();
  await page.keyboard.press('Enter');
  await page.locator('#list-note', {hasText: '2 JSON lines copied.'}).waitFor();
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('on a phone (375×667, touch): a small drop zone that says Choose…, and the result brought into view', async () => {
  const dir = lay('access/phone', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path'});
  const opened = await served({viewport: {width: 375, height: 667}, hasTouch: true, isMobile: true});
  const {page} = opened;
  const zone = await page.locator('#drop').boundingBox();
  assert.ok(zone.height <= 667 / 4, `the drop zone is ${zone.height} px high`);
  assert.ok(zone.y + zone.height <= 667 / 2, `and in the first half of the screen: at ${zone.y} px`);
  const says = await page.locator('#drop').innerText();
  assert.doesNotMatch(says, /drop/i);
  assert.match(says, /Choose files…/);
  const chooserOpened = page.waitForEvent('filechooser');
  await page.tap('#pick-files');
  await (await chooserOpened).setFiles([path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await shown(page);
  const heading = await page.locator('#release-heading').boundingBox();
  assert.ok(heading.y >= 0 && heading.y + heading.height <= 667, `the heading is at ${heading.y} px`);
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    'nothing wider than the screen');

  // A list on the phone: its table scrolls within itself, and the page keeps its width.
  await page.setInputFiles('#folder', twoClients('phone'));
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const title = await page.locator('#clients-title').boundingBox();
  assert.ok(title.y >= 0 && title.y + title.height <= 667, `the list's heading is at ${title.y} px`);
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.screenshot({path: path.join(process.env.L2BI_WORK, 'list-phone.png'), fullPage: true});
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('a browser that cannot start the module is told so, as an alert', async () => {
  const context = await suite.browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  // The module's loader, as a browser without WebAssembly exceptions would fail it.
  await page.route('**/l2bi.js', (route) => route.fulfill({contentType: 'text/javascript',
    body: 'function createL2bi() { return Promise.reject(new WebAssembly.CompileError("exceptions")); }'}));
  await page.goto(suite.site.origin + '/');
  const alert = page.getByRole('alert');
  await alert.waitFor();
  assert.match(await alert.innerText(), /^This browser could not start the page's WebAssembly\./);
  assert.deepEqual(errors, []);
  await context.close();
});

test('no console errors on load or in use, with the content policy as strict as it was', async () => {
  const policy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
    "connect-src 'none'; form-action 'none'; base-uri 'none'";
  const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  assert.ok(html.includes(`content="${policy}"`), 'the policy in index.html');
  const dir = lay('access/console', {'Engine.dll': 'engine_worked', 'Core.dll': 'core_path',
    'releases.toml': Buffer.from('[[release]]\nline = "Main"\nname = "Mine"\nprotocols = [152]\n' +
      'confidence = "low"\nsources = ["my notes"]\n')});
  const opened = await served();
  const {page} = opened;
  const messages = [];
  page.on('console', (message) => messages.push(`${message.type()}: ${message.text().slice(0, 200)}`));
  await page.waitForFunction(() => typeof createL2bi === 'function');
  await page.waitForTimeout(300);  // the module has started
  await page.setInputFiles('#files', [path.join(dir, 'Engine.dll'), path.join(dir, 'Core.dll')]);
  await shown(page);
  await page.click('#copy-json');
  await page.click('#copy-entry');
  await page.evaluate(() => document.querySelectorAll('details').forEach((details) => { details.open = true; }));
  await page.setInputFiles('#files', [path.join(dir, 'releases.toml')]);
  await page.locator('#catalogue').waitFor();
  await page.locator('#result[aria-busy="false"]').waitFor();
  await page.setInputFiles('#folder', twoClients('console'));
  await page.locator('#clients[aria-busy="false"]').waitFor();
  await drop(opened, [path.join(dir, 'Engine.dll')]);
  await page.locator('#clients').waitFor({state: 'hidden'});
  await page.locator('#result[aria-busy="false"]').waitFor();
  assert.deepEqual(messages.filter((message) => /^(error|warning)/.test(message)), []);
  assert.deepEqual(opened.errors, []);
  // Nothing but the page's own files, and no data: address fetched.
  assert.deepEqual(foreignRequests(opened.requests, suite.site.origin), []);
  assert.deepEqual(opened.requests.filter((url) => url.startsWith('data:')), []);
  assert.equal(await page.evaluate(() =>
    document.querySelector('meta[http-equiv="Content-Security-Policy"]').content), policy);
  assert.ok(scannerJsonLines(twoClients('console')).length === 2);
  await opened.context.close();
});
