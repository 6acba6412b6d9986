// The page's worker for archives (archive_files.js): given {id, path, file, recognise}, it
// answers, with `recognise`, {id, contents} whether the file is an archive (recognised);
// otherwise it reads the File with the archive module a part at a time and answers {id,
// contents, digesting}, the library bytes handed over rather than copied; meanwhile {id,
// read}, the furthest byte reached, at most a few times a second. With `digesting`, it then
// answers {id, digests}: for each client its libraries' SHA-256, taken while the page scans
// and shows the clients rather than before it may start.
'use strict';

importScripts('l2bi_archive.js', 'module_calls.js', 'archive_files.js', 'sha256_hex.js');

const started = createL2biArchive();

// Where this worker has no Web Crypto, the page takes the digests itself.
const canDigest = Boolean(self.crypto && self.crypto.subtle);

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
  const digesting = [];
  if (contents && contents.clients) {
    for (const client of contents.clients) {
      handed.push(client.record.buffer);
      for (const library of client.libraries) if (library) handed.push(library.buffer);
      // Web Crypto copies the bytes as it is asked, before they are handed over.
      if (canDigest) digesting.push(Promise.all(client.libraries.map(self.l2biSha256Hex)));
    }
  }
  postMessage({id, contents, digesting: digesting.length > 0}, handed);
  if (digesting.length > 0) postMessage({id, digests: await Promise.all(digesting)});
};
