#pragma once

// The listing: for each spec a heading, a line per file, credit lines with
// /C and a totals line.

#include "lister/command_line.h"

namespace lister {

void list_guides(const SpecList& specs);

}  // namespace lister
