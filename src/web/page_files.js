// The bytes of the files the page's script read, for the scan (web/page_file.h). The script
// keeps each file's bytes, a Uint8Array, as Module.pageFiles[number] while the scan runs;
// the scan asks for them a block at a time.
// An archive read a part at a time (web/archive_parts.h) is served by Module.readArchivePart
// (and readArchiveParts), which the archive's worker sets; the libraries found in an archive go to
// Module.takeArchivedBytes.
mergeInto(LibraryManager.library, {
  l2bi_read_page_file: function (file, offset, size, into) {
    HEAPU8.set(Module['pageFiles'][file].subarray(offset, offset + size), into);
  },
  l2bi_read_archive_part: function (offset, size, into) {
    return Module['readArchivePart'](offset, size, into);
  },
  // Several parts in one call, where the script that reads the archive can (Module.
  // readArchiveParts); 0 where it cannot, and the parts are then asked for one at a time.
  l2bi_read_archive_parts: function (count, offsets, sizes, into) {
    if (!Module['readArchiveParts']) return 0;
    return Module['readArchiveParts'](HEAPF64.subarray(offsets >> 3, (offsets >> 3) + count),
      HEAPU32.subarray(sizes >> 2, (sizes >> 2) + count), into);
  },
  // The archive module's libraries as they unpack (web/archive_reading.h), kept by the script
  // that reads the archive (Module.takeArchivedBytes, set while it reads one).
  l2bi_take_archived_bytes: function (number, statedSize, data, size) {
    Module['takeArchivedBytes'](number, statedSize, HEAPU8.subarray(data, data + size));
  },
});
