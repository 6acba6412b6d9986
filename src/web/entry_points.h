// Every function of the page's three WebAssembly modules that their scripts call, once: what
// the build exports from each module (src/web/CMakeLists.txt reads this file), the table the
// page's scripts make their calls from (web/module_calls.js) and what entry_points.cpp holds
// each function's header to, so that a declaration that drifts from its header, its export
// or its caller fails the build rather than a call at run time.
//
// L2BI_ENTRY(module, name, result, (arguments)) declares l2bi_NAME of the module `main`
// (l2bi.js), `catalogue` (l2bi_catalogue.js) or `archive` (l2bi_archive.js). Each result and
// argument is one of:
//   none    no result (void)
//   i32     std::int32_t, a JavaScript number
//   u32     std::uint32_t, a JavaScript number
//   f64     double, a JavaScript number (a file's size, which may pass 4 GB)
//   handle  a pointer to one of the module's own records, a number the script only hands
//           back; 0 for none
//   text    const char*: given, a string put in the module's memory as zero-terminated UTF-8
//           for the call (null or undefined passes a null pointer); returned, a string
//   bytes   given, a Uint8Array copied into the module's memory for the call, passed as a
//           pointer to its bytes (std::uint8_t or char) and their count (std::uint32_t);
//           returned, a pointer to bytes whose count l2bi_NAME_size gives for the same
//           arguments (std::uint32_t), which the script gets as a copy, a Uint8Array, or as
//           null for a null pointer
//   words   32-bit numbers, carried as a Uint8Array of their bytes: given, passed as a pointer
//           to std::uint32_t and how many; returned, a pointer whose count of numbers
//           l2bi_NAME_count gives for the same arguments, copied like bytes
// A call that cannot have its text or bytes put in the module's memory (it has run out) is not
// made: it returns null.
//
// One line per entry point: the build reads each line that starts with L2BI_ENTRY(.

#pragma once

#define L2BI_ENTRY_POINTS(L2BI_ENTRY) \
  L2BI_ENTRY(main, open_page, handle, ()) \
  L2BI_ENTRY(main, no_memory, text, ()) \
  L2BI_ENTRY(main, page_failure, text, (handle, text)) \
  L2BI_ENTRY(main, max_library_file_size, u32, ()) \
  L2BI_ENTRY(main, max_catalogue_file_size, u32, ()) \
  L2BI_ENTRY(main, max_server_file_size, u32, ()) \
  L2BI_ENTRY(main, file_head_size, u32, ()) \
  L2BI_ENTRY(main, begin_catalogue, none, (handle)) \
  L2BI_ENTRY(main, add_catalogue, i32, (handle, text, bytes)) \
  L2BI_ENTRY(main, refuse_catalogue, none, (handle, text, text)) \
  L2BI_ENTRY(main, end_catalogue, i32, (handle)) \
  L2BI_ENTRY(main, catalogue_text, text, (handle)) \
  L2BI_ENTRY(main, set_server, i32, (handle, text, words, text)) \
  L2BI_ENTRY(main, refuse_server, none, (handle, text, text, text)) \
  L2BI_ENTRY(main, server_text, text, (handle)) \
  L2BI_ENTRY(main, answer_protocols, text, (handle, text)) \
  L2BI_ENTRY(main, choose, handle, (bytes)) \
  L2BI_ENTRY(main, choice_error, text, (handle)) \
  L2BI_ENTRY(main, choice_probe_count, u32, (handle)) \
  L2BI_ENTRY(main, choice_probe, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_give_kind, none, (handle, u32, i32, text)) \
  L2BI_ENTRY(main, choice_catalogue_count, u32, (handle)) \
  L2BI_ENTRY(main, choice_catalogue, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_item_count, u32, (handle)) \
  L2BI_ENTRY(main, choice_item_client, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_item_archive, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_listed, i32, (handle)) \
  L2BI_ENTRY(main, choice_engine, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_core, i32, (handle, u32)) \
  L2BI_ENTRY(main, choice_head_count, u32, (handle, u32)) \
  L2BI_ENTRY(main, choice_head, i32, (handle, u32, u32)) \
  L2BI_ENTRY(main, choice_reading, text, (handle, u32)) \
  L2BI_ENTRY(main, choice_read_count, text, (handle, u32)) \
  L2BI_ENTRY(main, choice_archive_progress, text, (handle, u32, f64, f64)) \
  L2BI_ENTRY(main, choice_archive_stopped, text, (handle, u32, i32)) \
  L2BI_ENTRY(main, choice_summary, text, (handle, u32, u32, u32)) \
  L2BI_ENTRY(main, choice_lines_copied, text, (handle, u32)) \
  L2BI_ENTRY(main, copy_note, text, (i32)) \
  L2BI_ENTRY(main, free_choice, none, (handle)) \
  L2BI_ENTRY(main, new_scan, handle, (handle, handle, u32)) \
  L2BI_ENTRY(main, new_archived_scan, handle, (handle, bytes)) \
  L2BI_ENTRY(main, give_library, none, (handle, i32, i32, u32, f64, text)) \
  L2BI_ENTRY(main, scan, none, (handle)) \
  L2BI_ENTRY(main, set_digests, none, (handle, i32, text, text)) \
  L2BI_ENTRY(main, count_file_heads, none, (handle, bytes)) \
  L2BI_ENTRY(main, make_results, none, (handle, i32, u32)) \
  L2BI_ENTRY(main, result_shown, text, (handle)) \
  L2BI_ENTRY(main, result_problem, text, (handle)) \
  L2BI_ENTRY(main, result_json, bytes, (handle)) \
  L2BI_ENTRY(main, result_info_txt, bytes, (handle)) \
  L2BI_ENTRY(main, result_draft_entry, bytes, (handle)) \
  L2BI_ENTRY(main, free_result, none, (handle)) \
  L2BI_ENTRY(catalogue, read_catalogue, handle, (bytes, text)) \
  L2BI_ENTRY(catalogue, catalogue_error, text, (handle)) \
  L2BI_ENTRY(catalogue, catalogue_warnings, text, (handle)) \
  L2BI_ENTRY(catalogue, catalogue_warning_lead, text, ()) \
  L2BI_ENTRY(catalogue, catalogue_records, bytes, (handle)) \
  L2BI_ENTRY(catalogue, free_catalogue_reading, none, (handle)) \
  L2BI_ENTRY(catalogue, read_server, handle, (bytes)) \
  L2BI_ENTRY(catalogue, server_problem, text, (handle)) \
  L2BI_ENTRY(catalogue, server_fault, text, (handle)) \
  L2BI_ENTRY(catalogue, server_numbers, words, (handle)) \
  L2BI_ENTRY(catalogue, server_setting, text, (handle)) \
  L2BI_ENTRY(catalogue, free_server_reading, none, (handle)) \
  L2BI_ENTRY(archive, max_archive_file_size, u32, ()) \
  L2BI_ENTRY(archive, warm_archive_reading, i32, ()) \
  L2BI_ENTRY(archive, read_archive, handle, (text, i32, u32, f64, text)) \
  L2BI_ENTRY(archive, recognise_archive, handle, (text, i32, u32, f64, text)) \
  L2BI_ENTRY(archive, archive_kind, i32, (handle)) \
  L2BI_ENTRY(archive, archive_place, text, (handle)) \
  L2BI_ENTRY(archive, archive_problem_count, u32, (handle)) \
  L2BI_ENTRY(archive, archive_problem, text, (handle, u32)) \
  L2BI_ENTRY(archive, archive_client_count, u32, (handle)) \
  L2BI_ENTRY(archive, archive_client, bytes, (handle, u32)) \
  L2BI_ENTRY(archive, archive_library_number, i32, (handle, u32, i32)) \
  L2BI_ENTRY(archive, archive_library_size, i32, (handle, u32, i32)) \
  L2BI_ENTRY(archive, archive_library_sha256, text, (handle, u32, i32)) \
  L2BI_ENTRY(archive, free_archive_reading, none, (handle))
