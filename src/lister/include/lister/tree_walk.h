#pragma once

// The directories below a spec's, for /S: each one's spec text, depth first,
// in the order the directory search gives them.

namespace lister {

// Called with the spec text of one directory below: the spec's own text with
// the directory put into each of its specs ("GUIDES\*.NG;GUIDES\*.EH" gives
// "GUIDES\CLIPPER\*.NG;GUIDES\CLIPPER\*.EH"). The text lasts for the call.
// False ends the walk (nothing more can be written).
using BlockFunction = bool (*)(const char* block_spec, void* context);

// Walks the directories below the directory of the spec's first spec (the
// current directory when it names none) and calls list_block for each, a
// directory before those below it. Hidden and system directories are not
// entered, nor one entered before in this walk (a link, a loop). A directory
// whose spec text would not fit a spec slot is said on standard error as
// "Spec too long" (the run's status is then 1) and not entered; the walk
// goes on with the rest. The
// directory search is free again whenever list_block is called.
void walk_below(const char* spec, BlockFunction list_block, void* context);

}  // namespace lister
