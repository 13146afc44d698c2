// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ui/BoardApplication.h"

// The web view's part of the program: the --serve, --serve-address and --publish options, the
// web view and the publisher with their controls once both windows exist, and their values in
// setups ([Web]: whether the board is served, and where; the folder it is published to). What
// the command line names stands over the start's own setup.
ProgramExtension WebViewExtension();
