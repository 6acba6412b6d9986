// The page's worker for SHA-256 digests. Web Crypto copies every byte it is given before it
// hashes them, which for a client's libraries costs about as much as reading them; here the
// copy is made beside the page's own thread, which meanwhile makes and shows the answer.
// Given {id, buffers} (each an ArrayBuffer, or null), it answers {id, digests}: each the
// buffer's SHA-256 as 64 lower-case hex digits, or null for none or one not hashed.
'use strict';

onmessage = async (event) => {
  const {id, buffers} = event.data;
  const digests = await Promise.all(buffers.map(async (buffer) => {
    if (buffer === null) return null;
    try {
      const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
      return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    } catch (error) {
      return null;
    }
  }));
  postMessage({id, digests});
};
