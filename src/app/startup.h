#pragma once

class QQmlApplicationEngine;

namespace Startup {
// Runs the start-up sequence and the event loop; returns the exit code.
int run(int argc, char *argv[]);
// Loads the Cairo typeface (every weight) from the assets and makes it the default.
void loadTypeface();
// Registers the shell's lifecycle log lines and the first-frame hooks of the root window.
void attachShell(QQmlApplicationEngine &engine);
}
