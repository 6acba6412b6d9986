// The sample clients given to the page's file picker: what a person sees against the
// scanner's text for the same files, the info.txt the page offers against the exe's own
// bytes, and "Copy JSON" against the scanner's JSON line.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import {asPageLine, asScannerFacts, copiedJson, downloadInfoTxt, facts, foreignRequests, lay,
  noProblemsInLibraries, openPage, pageWords, scannerFacts, scannerJson, shown, suiteSetUp,
  workDir} from './harness.mjs';

// The exe's info.txt for each sample client, as its Wine tests prove them; null where the
// exe writes none. The core libraries that change their own image as they load (a broken
// "MZ", a page made unreadable before the path) read differently from their files, so they
// pair with an engine only where the page's answer and the exe's are the same.
const clients = [
  {name: 'worked example', engine: 'engine_worked', core: 'core_path',
    infoTxt: 'D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE="2014-05-13 04:53:20"\r\nSTR_REF="D:\\work\\src\\Inc\\UnTemplate.h"\r\n'},
  {name: 'push at +59, core without a path', engine: 'engine_push59', core: 'core_no_path',
    infoTxt: 'D2AZ=2387\r\nBUILD_TS=2147483648\r\nBUILD_DATE="2038-01-19 03:14:08"\r\nSTR_REF=""\r\n'},
  {name: 'text without digits, no core', engine: 'engine_label', core: null,
    infoTxt: 'D2AZ=0\r\nBUILD_TS=4294967295\r\nBUILD_DATE="2106-02-07 06:28:15"\r\n'},
  {name: 'overflowing digits, bare path', engine: 'engine_overflow', core: 'core_bare_path',
    infoTxt: 'D2AZ=0\r\nBUILD_TS=1600000000\r\nBUILD_DATE="2020-09-13 12:26:40"\r\nSTR_REF="\\UnTemplate.h"\r\n'},
  {name: 'a byte above 0x7F between digits, no core', engine: 'engine_high_bytes', core: null,
    infoTxt: 'D2AZ=12\r\nBUILD_TS=1000000000\r\nBUILD_DATE="2001-09-09 01:46:40"\r\n'},
  {name: 'operand nowhere', engine: 'engine_nowhere', core: 'core_no_path',
    infoTxt: 'D2AZ=0\r\nBUILD_TS=1500000000\r\nBUILD_DATE="2017-07-14 02:40:00"\r\nSTR_REF=""\r\n'},
  {name: 'self jump, hole after the path', engine: 'engine_self_jump', core: 'core_hole_after',
    infoTxt: 'D2AZ=0\r\nBUILD_TS=1500000001\r\nBUILD_DATE="2017-07-14 02:40:01"\r\nSTR_REF="C:\\hole\\UnTemplate.h"\r\n'},
  {name: 'no PrepareLoad export', engine: 'engine_no_export', core: 'core_path', infoTxt: null},
];

// The labels of the scanner's text that are not facts of the client.
const notFacts = ['release', 'candidate', 'ruled out', 'source', 'next', 'hint'];

const suite = suiteSetUp();
const allRequests = [];

for (const client of clients) {
  test(`sample client: ${client.name}`, async () => {
    const files = {'Engine.dll': client.engine};
    if (client.core) files['Core.dll'] = client.core;
    const dir = lay(`results/${client.engine}`, files);
    const picked = Object.keys(files).map((name) => path.join(dir, name));
    const expected = scannerJson(picked[0]);

    const {context, page, requests, errors} = await openPage(suite.browser, suite.site.origin + '/', {
      permissions: ['clipboard-read', 'clipboard-write']});
    await page.setInputFiles('#files', picked);
    const seen = await shown(page);

    // Each fact as the scanner's text has it, and every one of them: the same answer laid
    // out twice. A missing fact shows the problem that stopped it in its place.
    const scanner = scannerFacts(picked[0]);
    const pageFacts = asScannerFacts(seen);
    for (const [label, fact] of Object.entries(scanner.facts)) {
      if (notFacts.includes(label)) continue;
      assert.deepEqual(pageFacts[label], fact.cause === null ? fact :
        {text: null, cause: pageWords(fact.cause)}, label);
    }
    // The hint of what the link date fits, when it fits none of its number's releases.
    assert.deepEqual(seen.hints, scanner.facts.hint ? [scanner.facts.hint.text] : []);
    assert.equal(seen.facts.protocol, expected.protocolVersion === null ?
      pageWords(scanner.facts.protocol.cause) : String(expected.protocolVersion));
    assert.deepEqual(seen.files, client.core ? ['Engine.dll', 'Core.dll'] : ['Engine.dll']);
    assert.deepEqual(seen.problems, expected.problems.length ? expected.problems.map(pageWords) :
      [noProblemsInLibraries]);
    assert.deepEqual(scanner.problems, expected.problems);

    assert.equal(seen.downloadEnabled, client.infoTxt !== null);
    if (client.infoTxt !== null) {
      assert.deepEqual(await downloadInfoTxt(page), Buffer.from(client.infoTxt, 'latin1'));
    }

    const line = await copiedJson(page);
    assert.ok(!line.includes('\n'), 'one line');
    const copied = JSON.parse(line);
    assert.deepEqual(Object.keys(copied), Object.keys(expected), 'members and their order');
    assert.deepEqual(facts(copied), facts(asPageLine(expected)));
    assert.deepEqual([copied.folder, copied.engine, copied.core],
      ['', 'Engine.dll', client.core ? 'Core.dll' : null]);

    if (client.engine === 'engine_worked') {
      await page.screenshot({path: path.join(workDir, 'result.png'), fullPage: true});
    }
    assert.deepEqual(errors, []);
    allRequests.push(...requests);
    await context.close();
  });
}

test('the page asks nothing of any other origin', () => {
  assert.ok(allRequests.length > 0);
  assert.deepEqual(foreignRequests(allRequests, suite.site.origin), []);
});
