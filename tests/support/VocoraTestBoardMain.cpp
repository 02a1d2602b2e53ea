/*
 * Provides the main of board tests. A temporary folder on RunBoardTests' stack holds the board's
 * socket for the libraries and the tests. BoardSocket reads it through gFolder, which is set only
 * while RunBoardTests runs.
 */
#include "VocoraTestBoardMain.h"

#include "device/unDllLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace VocoraTest {

namespace {

QTemporaryDir *gFolder = nullptr;

} // namespace

QString BoardSocket()
{
    return gFolder ? gFolder->filePath(QStringLiteral("board.sock")) : QString();
}

int RunBoardTests(int &AArgc, char **AArgv)
{
    QCoreApplication app(AArgc, AArgv);
    ::testing::InitGoogleTest(&AArgc, AArgv);
    QTemporaryDir folder;
    gFolder = &folder;
    if (!LoadDeviceLibrariesFor(BoardSocket())) {
        // Cleared on every exit path before the folder goes out of scope, so BoardSocket never
        // reaches a destroyed folder.
        gFolder = nullptr;
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    UnloadDeviceLibraries();
    gFolder = nullptr;
    return result;
}

} // namespace VocoraTest
