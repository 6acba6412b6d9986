// The page's worker for archives (archive_files.js): given {id, path, file, recognise}, it
// answers, with `recognise`, {id, contents} whether the file is an archive (recognised);
// otherwise it reads the File
// with the archive module a part at a time and answers {id, contents}, each client with its
// libraries' SHA-256 (`digests`), the library bytes handed over rather than copied; meanwhile {id, read}, the furthest byte reached, at most a
// few times a second.
'use strict';

importScripts('l2bi_archive.js', 'archive_files.js', 'sha256_hex.js');

const started = createL2biArchive();

// The SHA-256 of each library's bytes (null for none), here beside the page's thread; null
// where this worker has no Web Crypto, for the page to take them.
async function digests(libraries) {
  if (!(self.crypto && self.crypto.subtle)) return null;
  return Promise.all(libraries.map(self.l2biSha256Hex));
}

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
      client.digests = await digests(client.libraries);
    }
  }
  postMessage({id, contents}, handed);
};
