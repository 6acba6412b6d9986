// Runs inside each module's loader, before it starts the module. The module's bytes are
// inlined in the loader as base64 (the page may be opened from disk, where it can fetch
// nothing); left to itself, the loader would first try to fetch them as a data: address,
// which the page's content policy refuses with an error in the console. Here the same bytes
// are decoded and compiled straight from memory.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
    function (output) { receiveInstance(output['instance'], output['module']); },
    readyPromiseReject);
  return {};
};
