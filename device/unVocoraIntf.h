#pragma once

// The device interface handed out by the vocora library: reference-counted, its operations
// synchronous, and the handlers called on the thread that registered them (which must run a
// Qt event loop). Boolean results are 8-bit, non-zero meaning success.

#include "device/unHIDIntf.h"
#include "device/unVocoraTypes.h"

#include <cstdint>

inline constexpr TVocoraIID IID_IVocoraIntf = {
    0x7C3E91A4, 0x6D20, 0x4B8F, {0xA2, 0x17, 0x5E, 0x90, 0x3B, 0xC4, 0x0D, 0x62}};

// A connected or disconnected handler.
typedef void (*TVocoraHandler)();

class IVocoraIntf
{
public:
    virtual int32_t QueryInterface(const TVocoraIID *AIid, void **AObj) = 0;
    virtual uint32_t AddRef() = 0;   // returns the new count
    virtual uint32_t Release() = 0;  // returns the new count; the object dies at 0

    // The board is reached through AHid from now on (the interface keeps a reference).
    virtual uint8_t AttachHidInterface(IHidIntf *AHid) = 0;
    virtual TVocoraHandler GetOnConnected() = 0;
    virtual TVocoraHandler GetOnDisconnected() = 0;
    // A board that is already attached when the connected handler is set is reported through
    // it soon after (queued, on the registering thread).
    virtual void SetOnConnected(TVocoraHandler AHandler) = 0;
    virtual void SetOnDisconnected(TVocoraHandler AHandler) = 0;
    virtual uint8_t ReadDeviceInfo(TDeviceInfo *AInfo) = 0;
    virtual uint8_t ReadScratchPad(TVocoraScratchPad *AScratchPad) = 0;
    virtual uint8_t WriteScratchPad(const TVocoraScratchPad *AScratchPad) = 0;
    // Copies the last recording's PCM, as many bytes as RecordCommand reported.
    virtual uint8_t ReadRecordedPcm(uint8_t *ABuffer) = 0;
    // Copies the last recording's template; it never exceeds the PCM size.
    virtual uint8_t ReadRecordedTemplate(uint8_t *ABuffer) = 0;
    // Listens for one utterance for at most ATimeoutSeconds; APcmSize 0: nothing was heard.
    // AMode is reserved and 0.
    virtual uint8_t RecordCommand(uint32_t ATimeoutSeconds, uint32_t AMode, uint32_t *APcmSize) = 0;
    virtual uint8_t PrepareUpload() = 0;
    virtual uint8_t WriteMemory(uint32_t AAddress, uint32_t ASize, const uint8_t *AData) = 0;
    // AFlags is reserved and 0.
    virtual uint8_t WriteParams(const TParams *AParams, uint32_t AFlags) = 0;
    virtual uint8_t WriteOptions(const TOptions *AOptions, uint32_t AFlags) = 0;
    // Releases the board; no disconnected notification follows for it.
    virtual uint8_t Disconnect() = 0;
    virtual uint8_t IsConnected() = 0;

protected:
    ~IVocoraIntf() = default;
};

// Exports of the vocora library (C linkage).
extern "C" {
typedef int32_t (*TVocoraDllBegin)();
typedef int32_t (*TGetVocoraIntf)(IVocoraIntf **AIntf);
typedef int32_t (*TVocoraDllEnd)();
}
// Their names, for resolving them at run time; GetVocoraIntf returns VOCORA_S_OK with a new
// reference, the Begin and End calls return 0.
inline constexpr const char *VOCORA_EXPORT_BEGIN = "VocoraDllBegin";
inline constexpr const char *VOCORA_EXPORT_GET_INTF = "GetVocoraIntf";
inline constexpr const char *VOCORA_EXPORT_END = "VocoraDllEnd";
