#include "device/unBoardWordLength.h"

#include "device/unVocoraIntf.h"
#include "device/unVocoraTypes.h"

bool IsShortWordBoard(IVocoraIntf &ADevice)
{
    if (!ADevice.IsConnected())
        return false;
    TDeviceInfo info{};
    // A board that does not say its type is not refused for it.
    if (!ADevice.ReadDeviceInfo(&info))
        return false;
    return info.deviceType == DEVICE_TYPE_SHORT_WORDS;
}

int32_t BoardWordLengthLimitMs(IVocoraIntf &ADevice)
{
    return IsShortWordBoard(ADevice) ? SHORT_WORD_LIMIT_MS : 0;
}

bool WordLengthFitsBoard(IVocoraIntf &ADevice, int32_t AWordLengthMs)
{
    const int32_t limit = BoardWordLengthLimitMs(ADevice);
    return limit == 0 || AWordLengthMs <= limit;
}
