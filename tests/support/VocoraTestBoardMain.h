#pragma once

// The main of a GoogleTest program that drives virtual boards through the device libraries.
#include <QString>

namespace VocoraTest {

// Starts the application, loads the device libraries from the program's folder, pointed at a
// board on ASocket that they attach to quickly, and runs every test. 1 when the libraries
// did not load.
int RunBoardTests(int &AArgc, char **AArgv, const QString &ASocket);

} // namespace VocoraTest
