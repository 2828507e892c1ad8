// The three ways the console has the terminal restarted.
#pragma once

#include <string>

#include "platform.h"

// Leave a request row in pushmessages that the terminal application reads:
// to restart itself, or to restart the terminal. True once the row is
// written; a database failure raises instead.
bool RequestApplicationRestart();
bool RequestTerminalRestart();

// The statement of the application's restart request, with the local time of
// now, for a caller that runs it in a transaction of its own.
std::string ApplicationRestartStatement();

// Starts the device's restart program at once, without waiting for it. True
// when it was started; false when it could not be (no such program, or no
// right to run it), so that the page never confirms a restart that nothing
// carries out.
bool RestartDevice();

// A local time as the restart rows carry it: "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(const SYSTEMTIME& time);
