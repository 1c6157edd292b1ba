// The lower layers print moves and statistics lines through hooks; the
// program installs the printers of the upper layers into them at start-up.
#pragma once

void install_hooks();
