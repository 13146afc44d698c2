#pragma once

#include "settings/ui/BoardApplication.h"

// The web view's part of the program: the --serve and --serve-address options, the web view
// with its controls once both windows exist, and its values in setups ([Web]: whether the board
// is served, and where). What the command line names stands over the start's own setup.
ProgramExtension WebViewExtension();
