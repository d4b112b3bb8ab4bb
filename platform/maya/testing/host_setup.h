// Setting up the host for a test: a QApplication on the offscreen platform (unless the environment
// names another) that lives until the process ends, and a fresh host between tests.
#pragma once

class QApplication;

namespace kinolyt::maya::testing {

// Makes the process's QApplication (once) and the host's main window.
QApplication& ensureHostApplication();

// An empty scene with default settings, no callbacks, no messages, nothing selected, and the
// main window's menus removed. Loaded plug-ins and their commands stay.
void resetHost();

}  // namespace kinolyt::maya::testing
