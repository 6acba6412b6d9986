// The bytes of the files the page's script read, for the scan (web/page_file.h). The script
// keeps each file's bytes, a Uint8Array, as Module.pageFiles[number] while the scan runs;
// the scan asks for them a block at a time.
// An archive read a part at a time (web/archive_parts.h) is served by Module.readArchivePart,
// which the archive's worker sets.
mergeInto(LibraryManager.library, {
  l2bi_read_page_file: function (file, offset, size, into) {
    HEAPU8.set(Module['pageFiles'][file].subarray(offset, offset + size), into);
  },
  l2bi_read_archive_part: function (offset, size, into) {
    return Module['readArchivePart'](offset, size, into);
  },
});
