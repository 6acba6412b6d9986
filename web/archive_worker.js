// The page's worker for archives (archive_files.js): given {id, path, file, recognise}, it
// answers, with `recognise`, {id, contents} whether the file is an archive (recognised);
// otherwise it reads the File with the archive module a part at a time and answers {id,
// contents}, the library bytes (and their SHA-256, taken by the module as they unpacked)
// handed over rather than copied; meanwhile {id, read}, the furthest byte reached, at most a
// few times a second.
'use strict';

importScripts('l2bi_archive.js', 'module_calls.js', 'archive_files.js');

// Once started, the module reads a small archive of its own, while the person is still
// choosing: the first archive read in a new worker otherwise waits for the browser to compile
// the code it runs (src/web/warm_up_archive.h). Its answer is of no use here; a module that
// could not read it reads the next all the same.
const started = createL2biArchive().then((reader) => {
  try {
    l2biModuleCalls(reader, 'archive').warmArchiveReading();
  } catch (error) {
    // only slower
  }
  return reader;
});

// {id, contents: null} when the module could not start or stopped on an error: the page then
// reads the archive itself.
onmessage = async (event) => {
  const {id, path, file, recognise} = event.data;
  let reader;
  try {
    reader = await started;
  } catch (error) {
    postMessage({id, contents: null});
    return;
  }
  let told = 0;
  let furthest = 0;
  const progress = (position) => {
    furthest = Math.max(furthest, position);
    const now = Date.now();
    if (now - told < 200) return;
    told = now;
    postMessage({id, read: furthest});
  };
  let contents = null;
  try {
    contents = self.l2biArchives.readByParts(reader, path, file, progress,
      recognise ? self.l2biArchives.recognised : self.l2biArchives.contents);
  } catch (error) {
    contents = null;
  }
  const handed = [];
  if (contents && contents.clients) {
    for (const client of contents.clients) {
      handed.push(client.record.buffer);
      for (const library of client.libraries) if (library) handed.push(library.buffer);
    }
  }
  postMessage({id, contents}, handed);
};
