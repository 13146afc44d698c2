// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/BoardApplication.h"
#include "web/WebViewExtension.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, WebViewExtension());
}
