// Lines that disagree with their functions, one compiled at a time (L2BI_DRIFT, set by
// entry_point_drift.cmake): each must fail to compile, naming its function. With L2BI_DRIFT 0,
// the agreeing lines of the same functions must compile, so that each failure is the drift's.

#include <cstdint>

#include "web/archive_reading.h"
#include "web/choice_sentences.h"
#include "web/entry_point_check.h"
#include "web/server_reading.h"
#include "web/web_choice.h"
#include "web/web_page.h"

extern "C" std::uint32_t l2bi_drift_may_throw();
extern "C" const std::uint32_t* l2bi_drift_counted() noexcept;
extern "C" std::int32_t l2bi_drift_counted_count() noexcept;
extern "C" const std::uint8_t* l2bi_drift_bytes() noexcept;
extern "C" std::int32_t l2bi_drift_bytes_size() noexcept;

#if L2BI_DRIFT == 0
L2BI_CHECK_ENTRY(main, choice_engine, i32, (handle, u32))
L2BI_CHECK_ENTRY(main, choice_reading, text, (handle, u32))
L2BI_CHECK_ENTRY(main, choice_error, text, (handle))
L2BI_CHECK_ENTRY(main, set_server, i32, (handle, text, words, text))
L2BI_CHECK_ENTRY(catalogue, read_server, handle, (bytes))
L2BI_CHECK_ENTRY(catalogue, server_numbers, words, (handle))
L2BI_CHECK_ENTRY(archive, read_archive, handle, (text, i32, u32, f64, text))
L2BI_CHECK_ENTRY(archive, archive_place, text, (handle))
L2BI_CHECK_ENTRY(archive, archive_library_number, i32, (handle, u32, i32))
L2BI_CHECK_ENTRY(archive, archive_client, bytes, (handle, u32))
#elif L2BI_DRIFT == 1  // an argument too few
L2BI_CHECK_ENTRY(main, choice_engine, i32, (handle))
#elif L2BI_DRIFT == 2  // an argument too many
L2BI_CHECK_ENTRY(main, choice_engine, i32, (handle, u32, u32))
#elif L2BI_DRIFT == 3  // a number where the function takes a text
L2BI_CHECK_ENTRY(main, choice_reading, text, (handle, text))
#elif L2BI_DRIFT == 4  // the wrong result
L2BI_CHECK_ENTRY(main, choice_error, i32, (handle))
#elif L2BI_DRIFT == 5  // bytes where the function takes 32-bit numbers
L2BI_CHECK_ENTRY(main, set_server, i32, (handle, text, bytes, text))
#elif L2BI_DRIFT == 6  // a text where the function takes bytes and their count
L2BI_CHECK_ENTRY(catalogue, read_server, handle, (text))
#elif L2BI_DRIFT == 7  // a 32-bit size where the function takes a double
L2BI_CHECK_ENTRY(archive, read_archive, handle, (text, i32, u32, u32, text))
#elif L2BI_DRIFT == 8  // bytes returned without a function that counts them
L2BI_CHECK_ENTRY(archive, archive_place, bytes, (handle))
#elif L2BI_DRIFT == 9  // a count of numbers that is signed
L2BI_CHECK_ENTRY(main, drift_counted, words, ())
#elif L2BI_DRIFT == 10  // arguments given in another order
L2BI_CHECK_ENTRY(archive, archive_library_number, i32, (handle, i32, u32))
#elif L2BI_DRIFT == 11  // a function that may throw into the script
L2BI_CHECK_ENTRY(main, drift_may_throw, u32, ())
#elif L2BI_DRIFT == 12  // bytes whose count is signed
L2BI_CHECK_ENTRY(main, drift_bytes, bytes, ())
#endif
