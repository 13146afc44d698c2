// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program of windows on Windows has no console of its own: its answers to --help, --version
// and --print-lines go to the console it was started from, in UTF-8, or to wherever its output
// is sent, byte for byte. Elsewhere the program's output is its terminal's already, and this does
// nothing.
void UseTheStartingConsole();

// Whether the program prints its answers to --help and --version itself, in UTF-8: on Windows,
// where the toolkit prints them only into a console it finds and shows them in a message box
// otherwise, while the output is sent to a file or a pipe (a script, a test). Started from the
// desktop, the box stays.
bool PrintsItsOwnAnswers();
