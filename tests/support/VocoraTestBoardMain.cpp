#include "VocoraTestBoardMain.h"

#include "device/unDllLoader.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace VocoraTest {

int RunBoardTests(int &AArgc, char **AArgv, const QString &ASocket)
{
    QCoreApplication app(AArgc, AArgv);
    ::testing::InitGoogleTest(&AArgc, AArgv);
    // The libraries look for the board on this socket, and quickly.
    qputenv("VOCORA_BOARD_SOCKET", ASocket.toLocal8Bit());
    qputenv("VOCORA_ATTACH_RETRY_MS", "20");
    qputenv("VOCORA_REPLY_TIMEOUT_MS", "20000");
    if (!LoadDeviceLibraries(QCoreApplication::applicationDirPath())) {
        std::fprintf(stderr, "device libraries: %s\n", qPrintable(DeviceLibrariesError()));
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    UnloadDeviceLibraries();
    return result;
}

} // namespace VocoraTest
