// The SHA-256 of a library's bytes as the answer names it: 64 lower-case hex digits, from the
// browser's own Web Crypto. Null for no bytes, where there is no Web Crypto (a page served
// over plain http from another machine has none) and where the digest fails. Loaded by the
// page and by each of its workers.
'use strict';

self.l2biSha256Hex = async (bytes) => {
  if (!bytes || !(self.crypto && self.crypto.subtle)) return null;
  try {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
  } catch (error) {
    return null;
  }
};
