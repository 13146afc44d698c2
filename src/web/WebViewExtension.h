#pragma once

#include "settings/ui/BoardApplication.h"

// The web view's part of the program: the --serve and --serve-address options, and the web
// view with its controls once both windows exist.
ProgramExtension WebViewExtension();
