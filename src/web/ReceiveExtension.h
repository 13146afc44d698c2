// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

class QCommandLineParser;
class SettingsWindow;

// Receiving results from timing programs: the --receive, --receive-address, --receive-key and
// --receive-file options, the receiver with its controls, and its values in setups
// ([Receive]). What the command line names stands over the start's own setup while `held`.
// `started` is set to what is done once the start's own file and setup are in: a board that
// receives and was given no file follows the received one. `receivePort` is set to what gives
// the port results are received on (0: none), valid while the returned receiver is kept.
void AddReceiveOptions(QCommandLineParser& parser);
std::shared_ptr<void> AttachReceiving(const QCommandLineParser& parser, SettingsWindow& settings,
                                      std::function<int()> webPort,
                                      const std::shared_ptr<bool>& held,
                                      std::function<void()>& started,
                                      std::function<int()>& receivePort);
