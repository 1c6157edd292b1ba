// The check that standard output took everything written to it.
#pragma once

// Flushes standard output; when that or an earlier write failed (a full
// disk, a closed stream), prints one message on standard error and ends the
// program with status 1.
void check_output();
