// The page's worker for SHA-256 digests. Web Crypto copies every byte it is given before it
// hashes them, which for a client's libraries costs about as much as reading them; here the
// copy is made beside the page's own thread, which meanwhile makes and shows the answer.
// Given {id, buffers} (each an ArrayBuffer, or null), it answers {id, digests}: each the
// buffer's SHA-256 as 64 lower-case hex digits, or null for none or one not hashed.
'use strict';

importScripts('sha256_hex.js');

onmessage = async (event) => {
  const {id, buffers} = event.data;
  postMessage({id, digests: await Promise.all(buffers.map(self.l2biSha256Hex))});
};
