// The typed calls of module_calls.js over a module of the test's own: what each entry point is
// passed for a string, bytes and 32-bit numbers, what the script gets back of each result, and
// that whatever was put in the module's memory for a call is freed after it, when the module
// runs out of memory part way through the arguments and when the entry point throws.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import vm from 'node:vm';
import {test} from 'node:test';

const script = fs.readFileSync(path.resolve(path.dirname(fileURLToPath(import.meta.url)),
  '../../web/module_calls.js'), 'utf8');

// l2biModuleCalls made over the table `table` ({module: {export: kinds}}), as the page's
// script runs with the build's table at its head.
function callsWith(table) {
  const context = vm.createContext({TextEncoder});
  context.self = context;
  context.l2biEntryPoints = table;
  vm.runInContext(script, context);
  return context.l2biModuleCalls;
}

// A module whose memory is a buffer: malloc hands out blocks one after another, the `failAt`th
// fails (0) as a module out of memory does; `live` holds the blocks not freed.
function fakeModule(exports, failAt = Infinity) {
  const HEAPU8 = new Uint8Array(1 << 16);
  const live = new Set();
  let next = 16;
  let asked = 0;
  return {
    HEAPU8,
    live,
    _malloc(size) {
      if (++asked === failAt) return 0;
      const pointer = next;
      next += size + 16;
      live.add(pointer);
      return pointer;
    },
    _free(pointer) {
      if (pointer !== 0) assert.ok(live.delete(pointer), `free of ${pointer}, not a live block`);
    },
    UTF8ToString(pointer) {
      let end = pointer;
      while (HEAPU8[end] !== 0) ++end;
      return new TextDecoder().decode(HEAPU8.subarray(pointer, end));
    },
    ...exports,
  };
}

const table = {
  main: {
    _l2bi_take: 'i32 handle text bytes words f64',
    _l2bi_say: 'text u32',
    _l2bi_json: 'bytes handle',
    _l2bi_numbers: 'words handle',
    _l2bi_free_it: 'none handle',
  },
};

// The test module's entry points: `take` keeps what it was passed, read out of memory then.
function entries(memory = {}) {
  const seen = [];
  const module = fakeModule({
    _l2bi_take: (handle, text, bytes, count, words, wordCount, size) => {
      const heap = module.HEAPU8;
      seen.push({handle, size, count, wordCount,
        text: text === 0 ? null : module.UTF8ToString(text),
        bytes: Array.from(heap.subarray(bytes, bytes + count)),
        words: Array.from(new Uint32Array(heap.slice(words, words + 4 * wordCount).buffer)),
        textPointer: text, bytesPointer: bytes});
      if (memory.throws) throw new Error('trap');
      return 7;
    },
    _l2bi_say: (which) => {
      const at = 4000 + which * 16;
      module.HEAPU8.set(new TextEncoder().encode(['', 'plain', 'Линейка \u202e'][which]), at);
      module.HEAPU8[at + 40] = 0;
      return at;
    },
    _l2bi_json: (handle) => (handle === 0 ? 0 : 5000),
    _l2bi_json_size: (handle) => (handle === 0 ? 0 : 3),
    _l2bi_numbers: (handle) => (handle === 0 ? 0 : 6000),
    _l2bi_numbers_count: (handle) => (handle === 0 ? 0 : 2),
    _l2bi_free_it: () => {},
  }, memory.failAt);
  module.HEAPU8.set([1, 2, 3], 5000);
  module.HEAPU8.set([0x78, 0x56, 0x34, 0x12, 0xff, 0, 0, 0], 6000);
  return {module, seen, calls: callsWith(table)(module, 'main')};
}

test('arguments: a string as zero-terminated UTF-8, bytes and numbers as a pointer and a count, each freed after the call', () => {
  const {module, seen, calls} = entries();
  const words = new Uint8Array(new Uint32Array([0x12345678, 255]).buffer);
  assert.equal(calls.take(42, 'Линейка \u202e', new Uint8Array([9, 8]), words, 5e9), 7);
  const [made] = seen;
  assert.deepEqual({handle: made.handle, text: made.text, bytes: made.bytes, count: made.count,
    words: made.words, wordCount: made.wordCount, size: made.size},
  {handle: 42, text: 'Линейка \u202e', bytes: [9, 8], count: 2, words: [0x12345678, 255],
    wordCount: 2, size: 5e9});
  assert.equal(module.live.size, 0);
});

test('arguments: null passes a null text, an empty string and empty bytes pass at a pointer that is not null', () => {
  const cases = [
    {text: null, textNull: true},
    {text: undefined, textNull: true},
    {text: '', textNull: false},
  ];
  for (const {text, textNull} of cases) {
    const {module, seen, calls} = entries();
    calls.take(1, text, new Uint8Array(0), new Uint8Array(0), 0);
    const [made] = seen;
    assert.equal(made.textPointer === 0, textNull, `text ${JSON.stringify(text)}`);
    assert.equal(made.text, textNull ? null : '');
    assert.notEqual(made.bytesPointer, 0, 'empty bytes');
    assert.equal(made.count, 0);
    assert.equal(module.live.size, 0);
  }
});

test('a module out of memory for any argument: the call is not made, it gives null, and nothing stays held', () => {
  for (const failAt of [1, 2, 3]) {
    const {module, seen, calls} = entries({failAt});
    assert.equal(calls.take(1, 'a', new Uint8Array([1]), new Uint8Array(4), 0), null, `malloc ${failAt}`);
    assert.deepEqual(seen, [], `malloc ${failAt}`);
    assert.equal(module.live.size, 0, `malloc ${failAt}`);
  }
});

test('an entry point that throws: what was put in memory for it is freed, and the error reaches the script', () => {
  const {module, calls} = entries({throws: true});
  assert.throws(() => calls.take(1, 'a', new Uint8Array([1]), new Uint8Array(4), 0), /trap/);
  assert.equal(module.live.size, 0);
});

test('results: texts as strings, bytes and numbers copied out, null where the module has none', () => {
  const {module, calls} = entries();
  assert.deepEqual([0, 1, 2].map((which) => calls.say(which)), ['', 'plain', 'Линейка \u202e']);
  const json = calls.json(1);
  assert.deepEqual(json, new Uint8Array([1, 2, 3]));
  json[0] = 99;
  assert.equal(module.HEAPU8[5000], 1, 'a copy, not a view of the module\'s memory');
  assert.equal(calls.json(0), null, 'a null pointer');
  assert.deepEqual(calls.numbers(1), new Uint8Array([0x78, 0x56, 0x34, 0x12, 0xff, 0, 0, 0]));
  assert.equal(calls.numbers(0), null);
  assert.equal(calls.freeIt(1), undefined);
});

test('a module without an entry point the table declares, or without its count, is refused when its calls are made', () => {
  const make = callsWith(table);
  const {module} = entries();
  for (const missing of ['_l2bi_say', '_l2bi_json_size', '_l2bi_numbers_count']) {
    const lacking = {...module};
    delete lacking[missing];
    assert.throws(() => make(lacking, 'main'), new RegExp(missing.replace(/_(size|count)$/, '')), missing);
  }
  assert.equal(make(module, 'main'), make(module, 'main'), 'made once for each module');
});
