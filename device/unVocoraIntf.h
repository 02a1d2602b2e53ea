#pragma once

// The device interface handed out by the vocora library: reference-counted, its operations
// synchronous, and the handlers called on the thread that registered them (which must run a
// Qt event loop). Boolean results are 8-bit, non-zero meaning success.

#include "device/unHIDIntf.h"
#include "device/unVocoraTypes.h"

#include <cstddef>
#include <cstdint>

inline constexpr TVocoraIID IID_IVocoraIntf = {
    0x7C3E91A4, 0x6D20, 0x4B8F, {0xA2, 0x17, 0x5E, 0x90, 0x3B, 0xC4, 0x0D, 0x62}};

// A connected or disconnected handler.
typedef void (*TVocoraHandler)();

// What the board did while listening (StartListening), as ReadListenEvents hands it out.
enum : uint32_t {
    LISTEN_EVENT_HEARD = 1,       // an utterance was heard and matched (or nothing was heard)
    LISTEN_EVENT_PINS = 2,        // the pins changed
    LISTEN_EVENT_RECOGNISED = 3,  // the board reported a recognised command over USB
};
enum : uint8_t { LISTEN_RECOGNISED = 0, LISTEN_REJECTED = 1, LISTEN_NOTHING_HEARD = 2 };

#pragma pack(push, 1)
struct TListenEvent
{
    uint32_t kind;        // LISTEN_EVENT_...
    uint32_t timeUs;      // the board's clock since listening began, microseconds (modulo 2^32)
    uint32_t pins;        // PINS: the levels after the change, bit n = IO(n+1)
    int32_t index;        // HEARD: the nearest command (-1: none); RECOGNISED: the reported index
    uint8_t result;       // HEARD: LISTEN_RECOGNISED, LISTEN_REJECTED or LISTEN_NOTHING_HEARD
    uint8_t intf;         // HEARD: what carried the report: 0 USB, 1 UART, 0xFF nothing reported
    uint8_t reportSize;   // HEARD: bytes in report
    uint8_t nameSize;     // HEARD: bytes in name
    float distance;       // HEARD: the nearest command's distance (infinite: none)
    float threshold;      // HEARD: the acceptance threshold it was held against
    uint32_t frames;      // HEARD: frames of the utterance
    uint8_t report[8];    // HEARD: the bytes the report was made of
    uint32_t dropped;     // PINS: changes before this one that came too fast to be told
    char name[28];        // HEARD: where the board heard it (its utterance file), UTF-8
};
#pragma pack(pop)
static_assert(sizeof(TListenEvent) == 72);
static_assert(offsetof(TListenEvent, distance) == 20);
static_assert(offsetof(TListenEvent, report) == 32);
static_assert(offsetof(TListenEvent, name) == 44);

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

    // Appended operations; those above keep their places. Their bodies here answer "not done",
    // so an interface written before them still builds and says it cannot listen.
    // The board matches what it hears against the uploaded commands, ATimeoutSeconds at most per
    // utterance, ACount utterances (0: until StopListening), and drives its pins from their
    // initial states. Fails when no command set is uploaded.
    virtual uint8_t StartListening(uint32_t /*ATimeoutSeconds*/, uint32_t /*ACount*/) { return 0; }
    // Stops hearing and the pulse trains; the pins keep their levels.
    virtual uint8_t StopListening() { return 0; }
    // Copies up to AMax events that came from the board, oldest first, waiting at most ATimeoutMs
    // for the first when none waits; *ACount tells how many. Fails only without a board.
    virtual uint8_t ReadListenEvents(TListenEvent * /*AEvents*/, uint32_t /*AMax*/, uint32_t /*ATimeoutMs*/,
                                     uint32_t *ACount)
    {
        if (ACount)
            *ACount = 0;
        return 0;
    }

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
