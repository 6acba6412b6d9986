// What a person takes away: the answer shown as info.txt, its JSON line or its catalogue
// entry, or the JSON Lines of the whole list, each the C++ code's own bytes.
'use strict';

self.l2biPage.copying = (() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function download() {
    const {current} = page;
    if (!current || !current.infoTxt) return;
    const url = URL.createObjectURL(new Blob([current.infoTxt], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'info.txt';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // The clipboard API where the page may use it; else the older copy of a selection, which
  // also works from a page opened from disk. Either way the whole text, which the page shows
  // cut when it is long. True when it was copied.
  async function copy(bytes) {
    const copied = decoder.decode(bytes);
    try {
      await navigator.clipboard.writeText(copied);
      return true;
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = copied;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.append(area);
      area.select();
      const done = document.execCommand('copy');
      area.remove();
      return done;
    }
  }

  // The answer's `what` (json or entry) copied, and `note` (the copy note of that) said.
  async function copyOne(what, note) {
    const bytes = page.current && page.current[what];
    if (!bytes) return;
    const main = await page.calls.started();
    const done = await copy(bytes);
    byId('action-note').textContent = page.calls.copyNote(main, done ? note : 2);
  }

  async function copyAll() {
    const list = page.shownList;
    if (!list) return;
    const main = await page.calls.started();
    const lines = [];
    for (const kept of list.kept) lines.push(kept.json, encoder.encode('\n'));
    const all = new Uint8Array(lines.reduce((sum, part) => sum + part.length, 0));
    lines.reduce((at, part) => (all.set(part, at), at + part.length), 0);
    const done = await copy(all);
    byId('list-note').textContent = done ? list.choice.linesCopied(list.kept.length) :
      page.calls.copyNote(main, 2);
  }

  return {download, copyOne, copyAll};
})();
