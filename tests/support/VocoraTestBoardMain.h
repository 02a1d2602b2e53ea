#pragma once

// The main of a GoogleTest program that drives virtual boards through the device libraries.
#include <QString>

namespace VocoraTest {

// Starts the application, loads the device libraries for a board on BoardSocket() and runs
// every test. 1 when the libraries did not load.
int RunBoardTests(int &AArgc, char **AArgv);

// Loads the device libraries from the program's folder, pointed at a board on ASocket that they
// attach to quickly and whose replies they wait for long; false (and a message on standard
// error) when they did not load.
bool LoadDeviceLibrariesFor(const QString &ASocket);

// The socket the libraries look for the board on: in a private folder of the run. A test's
// TBoardProcess plugs in there with SetSocket(BoardSocket()).
QString BoardSocket();

} // namespace VocoraTest
