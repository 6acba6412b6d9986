// Holds every function of the page's modules to its line in entry_points.h (see
// entry_point_check.h). Compiled in every build, native ones too, so that a header changed
// without its line fails wherever the code is built, before any module is linked.

#include "web/entry_points.h"

#include "web/archive_reading.h"
#include "web/catalogue_reading.h"
#include "web/choice_sentences.h"
#include "web/entry_point_check.h"
#include "web/scan_results.h"
#include "web/server_reading.h"
#include "web/web_choice.h"
#include "web/web_page.h"
#include "web/web_scan.h"

L2BI_ENTRY_POINTS(L2BI_CHECK_ENTRY)
