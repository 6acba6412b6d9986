// Many clients listed as a person meets them: the status line counts the clients read now and
// then, not once per line; "Copy all as JSON Lines" comes before the lines when tabbing; each
// line names its problems, as the scanner words them; and on a phone each line is a card whose
// every column can be read, its place broken between names, never within one.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import {asPageLine, expectedLine, lay, listed, namedProblems, openPage, scannerJsonLines, suiteSetUp} from './harness.mjs';

const suite = suiteSetUp();

// `count` clients under `folder`, every other one without its core (a problem of its own), with
// long folder names of many words, as people name the copies of their clients.
function clients(folder, count) {
  const files = {};
  for (let i = 0; i < count; ++i) {
    const name = `${folder}/lineage2-clients-kept/copy-made-in-2014-${String(i).padStart(3, '0')}/system`;
    files[`${name}/Engine.dll`] = 'engine_worked';
    if (i % 2 === 0) files[`${name}/Core.dll`] = 'core_path';
  }
  return path.join(lay(`many/${folder}`, files), folder);
}

test('forty clients: the status line counts up now and then, and every line names its problems as the scanner does', async () => {
  const folder = clients('counted', 40);
  const expected = scannerJsonLines(folder);
  const opened = await openPage(suite.browser, suite.site.origin + '/');
  const {page} = opened;
  // Each client's libraries take the workers a while, as a large client's would (the script
  // that reads them is loaded with the first list).
  await page.evaluate(() => {
    let libraries;
    Object.defineProperty(window, 'l2biLibraries', {
      get: () => libraries,
      set: (made) => {
        libraries = {...made, read: async (...asked) => {
          await new Promise((resolve) => setTimeout(resolve, 1500));
          return made.read(...asked);
        }};
      },
    });
    window.l2biSaid = [];
    new MutationObserver(() => window.l2biSaid.push(document.getElementById('status').textContent))
      .observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
  });
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor({timeout: 60000});
  const said = await page.evaluate(() => window.l2biSaid);
  const counts = said.map((sentence) => /^(\d+) of 40 clients read…$/.exec(sentence)).filter(Boolean)
    .map((match) => Number(match[1]));
  assert.ok(counts.length >= 1, `counted up: ${JSON.stringify(said)}`);
  assert.ok(said.length <= 2 + 40 / 4, `not once per line: ${said.length} sentences`);
  assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'counting up');
  assert.ok(counts.every((count) => count > 0 && count < 40));
  assert.match(said[0], /^Reading client 1 of 40: /);
  assert.equal(said.at(-1), '40 clients read; 20 of them have problems.');

  assert.deepEqual(await listed(page), expected.map((line) => expectedLine(line, path.dirname(folder) + '/')));
  assert.deepEqual(await namedProblems(page), expected.map((line) => asPageLine(line).problems));
  assert.equal(expected[1].problems.length, 1, 'a line of one problem says which');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('"Copy all as JSON Lines" is the next stop after the list\'s heading, before its lines', async () => {
  const folder = clients('keyboard', 12);
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {permissions: ['clipboard-read', 'clipboard-write']});
  const {page} = opened;
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'clients-title');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'copy-all');
  await page.keyboard.press('Enter');
  await page.locator('#list-note', {hasText: '12 JSON lines copied.'}).waitFor();
  assert.equal((await page.evaluate(() => navigator.clipboard.readText())).split('\n').length, 13);
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});

test('on a phone (375 px) each line is a card: every column read in full, places broken between names', async () => {
  const folder = clients('phone', 6);
  const expected = scannerJsonLines(folder);
  const opened = await openPage(suite.browser, suite.site.origin + '/',
    {viewport: {width: 375, height: 667}, hasTouch: true, isMobile: true});
  const {page} = opened;
  await page.setInputFiles('#folder', folder);
  await page.locator('#clients[aria-busy="false"]').waitFor();
  const seen = await page.evaluate(() => {
    const width = window.innerWidth;
    return Array.from(document.querySelectorAll('#client-rows tr'), (row) => {
      const cells = Array.from(row.querySelectorAll('th, td')).filter((cell) => cell.offsetParent !== null);
      // Each name of the place, with the separator after it, stays on one line.
      const place = row.querySelector('th button');
      const brokenWithin = Array.from(place.querySelectorAll('.name')).filter((name) => {
        const range = document.createRange();
        range.selectNodeContents(name);
        return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size > 1;
      }).map((name) => name.textContent);
      const placeLines = new Set(Array.from(place.querySelectorAll('.name'),
        (name) => Math.round(name.getBoundingClientRect().top))).size;
      return {
        inside: cells.every((cell) => {
          const box = cell.getBoundingClientRect();
          return box.left >= 0 && box.right <= width && cell.scrollWidth <= cell.clientWidth + 1;
        }),
        labels: cells.slice(1).map((cell) => getComputedStyle(cell, '::before').content),
        placeLines,
        brokenWithin,
        role: row.getAttribute('role'),
      };
    });
  });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    'nothing wider than the screen');
  assert.equal(seen.length, expected.length);
  for (const [i, line] of seen.entries()) {
    assert.ok(line.inside, `line ${i}: every cell within the screen`);
    assert.deepEqual(line.brokenWithin, [], `line ${i}: no name broken`);
    assert.ok(line.labels.every((label) => /^"(Release|Protocol|Built|Problems): "$/.test(label)),
      `line ${i}: ${line.labels}`);
    assert.equal(line.role, 'row', 'still a row of a table to assistive technology');
  }
  assert.ok(seen.some((line) => line.placeLines > 1), 'the long places do wrap');
  assert.deepEqual(opened.errors, []);
  await opened.context.close();
});
