// What needs the device libraries: loading them for a test's board, and waiting for them to see it.
#include "VocoraTestBoard.h"
#include "VocoraTestBoardMain.h"
#include "VocoraTestCore.h"

#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"

#include <QCoreApplication>

#include <cstdio>

namespace VocoraTest {

bool LoadDeviceLibrariesFor(const QString &ASocket)
{
    // The libraries read these when they load: the board's socket, and waits that keep a test
    // quick to attach and never let a reply time out by the machine's load.
    qputenv("VOCORA_BOARD_SOCKET", ASocket.toLocal8Bit());
    qputenv("VOCORA_ATTACH_RETRY_MS", "20");
    qputenv("VOCORA_REPLY_TIMEOUT_MS", "20000");
    if (LoadDeviceLibraries(QCoreApplication::applicationDirPath()))
        return true;
    std::fprintf(stderr, "device libraries: %s\n", qPrintable(DeviceLibrariesError()));
    return false;
}

bool TBoardProcess::WaitConnected(bool AConnected, int ATimeoutMs)
{
    return WaitUntil([AConnected] { return (VocoraIntf && VocoraIntf->IsConnected()) == AConnected; }, ATimeoutMs);
}

} // namespace VocoraTest
