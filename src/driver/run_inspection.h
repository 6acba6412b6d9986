// The tool's whole run, from loading the game's libraries to ending the process.
#pragma once

#include "platform/platform.h"

namespace l2bi {

// Loads Engine.dll and finds the protocol text through its PrepareLoad export, shows the
// text as the console title, prints the protocol version, loads Core.dll, and writes the
// version, the engine's link time stamp and date, and the core library's build path to
// info.txt. Then it releases the engine library and terminates the process with exit
// code 0, whatever happened on the way, so it does not return. Nothing is reported; a missing
// engine library or export ends the run with no output at all. An export table that cannot
// be read safely (outside the image, inconsistent) counts as a missing export.
void RunInspection(Platform& platform);

}  // namespace l2bi
