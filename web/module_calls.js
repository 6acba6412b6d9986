// The calls into the page's WebAssembly modules, one for each entry point that
// src/web/entry_points.h declares: l2biModuleCalls(module, 'main') gives the main module's
// (l2bi.js), 'catalogue' and 'archive' the others', as an object of functions named after
// them (l2bi_choice_engine is choiceEngine), each taking and giving what a script holds:
// a number, a string, a Uint8Array. What each entry point takes and gives is the table
// l2biEntryPoints, which the build writes from entry_points.h at the head of this script; the
// conversions are made here, once. Loaded by the page with its other scripts and by its
// workers, before any call is made.
'use strict';

self.l2biModuleCalls = (() => {
  const encoder = new TextEncoder();

  // `sentence` as zero-terminated UTF-8 in the module's memory; 0 when it has no memory for it.
  function textIn(module, sentence) {
    const bytes = encoder.encode(sentence);
    const pointer = module._malloc(bytes.length + 1);
    if (pointer === 0) return 0;
    module.HEAPU8.set(bytes, pointer);
    module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }

  // `bytes` copied into the module's memory (an empty array too, at a pointer that is not
  // null); 0 when it has no memory for them.
  function bytesIn(module, bytes) {
    const pointer = module._malloc(Math.max(bytes.length, 1));
    if (pointer !== 0) module.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  // An argument `given` as what the entry point is passed, added to `values` (a pointer and a
  // count for bytes and words), with what is to be freed after the call added to `held`;
  // false when the module has no memory for it. Numbers and handles pass as they are.
  const argumentsIn = {
    text: (module, given, values, held) => {
      if (given === null || given === undefined) {
        values.push(0);
        return true;
      }
      const pointer = textIn(module, given);
      if (pointer === 0) return false;
      held.push(pointer);
      values.push(pointer);
      return true;
    },
    bytes: (module, given, values, held) => {
      const pointer = bytesIn(module, given);
      if (pointer === 0) return false;
      held.push(pointer);
      values.push(pointer, given.length);
      return true;
    },
    words: (module, given, values, held) => {
      const pointer = bytesIn(module, given);
      if (pointer === 0) return false;
      held.push(pointer);
      values.push(pointer, given.length >>> 2);
      return true;
    },
  };

  // What the script gets of a result: the number itself, but for these. `count()` asks the
  // module for the count beside bytes or words, with the same arguments.
  const resultsOut = {
    text: (module, made) => module.UTF8ToString(made),
    bytes: (module, made, count) => (made === 0 ? null : module.HEAPU8.slice(made, made + count())),
    words: (module, made, count) =>
      (made === 0 ? null : module.HEAPU8.slice(made, made + count() * 4)),
  };
  const counts = {bytes: '_size', words: '_count'};

  // The call of the module's entry point `exported`, of the result and arguments `kinds`
  // ('text handle u32').
  function typedCall(module, exported, kinds) {
    const [result, ...taken] = kinds.split(' ');
    const entry = module[exported];
    const counted = counts[result] ? module[exported + counts[result]] : null;
    if (typeof entry !== 'function' || counted === undefined) {
      throw new Error(`the module has no ${exported} as the page's entry points declare`);
    }
    const out = resultsOut[result];
    return (...given) => {
      const values = [];
      const held = [];
      try {
        for (let i = 0; i < taken.length; ++i) {
          const into = argumentsIn[taken[i]];
          if (!into) {
            values.push(given[i]);
          } else if (!into(module, given[i], values, held)) {
            return null;
          }
        }
        const made = entry(...values);
        return out ? out(module, made, () => counted(...values)) : made;
      } finally {
        for (const pointer of held) module._free(pointer);
      }
    };
  }

  // An entry point's call is its name in camel case, without the prefix the module exports
  // it under: choice_engine is choiceEngine.
  const callName = (exported) => exported.split('_').slice(2)
    .map((word, i) => (i === 0 ? word : word[0].toUpperCase() + word.slice(1))).join('');

  // The calls of each module the page has started, made the first time they are asked for.
  const made = new WeakMap();
  return (module, name) => {
    let calls = made.get(module);
    if (!calls) {
      calls = {};
      for (const [exported, kinds] of Object.entries(self.l2biEntryPoints[name])) {
        calls[callName(exported)] = typedCall(module, exported, kinds);
      }
      made.set(module, calls);
    }
    return calls;
  };
})();
