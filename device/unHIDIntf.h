#pragma once

// The report link to the board, as handed out by the usb_hid library. The editor only passes
// it on to the device interface; the device library drives it. Reports have a fixed size.

#include <cstdint>

// Interface identifier, laid out like a COM GUID.
struct TVocoraIID
{
    uint32_t d1;
    uint16_t d2;
    uint16_t d3;
    uint8_t d4[8];
};

inline bool operator==(const TVocoraIID &A, const TVocoraIID &B)
{
    if (A.d1 != B.d1 || A.d2 != B.d2 || A.d3 != B.d3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (A.d4[i] != B.d4[i])
            return false;
    return true;
}

// The base interface every object answers to.
inline constexpr TVocoraIID IID_IVocoraUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TVocoraIID IID_IHidIntf = {
    0x5A1D3C70, 0x2B4E, 0x4F1A, {0x9C, 0x61, 0x0E, 0x7D, 0x44, 0x18, 0xB2, 0x01}};

// Results of QueryInterface.
constexpr int32_t VOCORA_S_OK = 0;
constexpr int32_t VOCORA_E_NOINTERFACE = int32_t(0x80004002u);
constexpr int32_t VOCORA_E_POINTER = int32_t(0x80004003u);

// Bytes in one report, both directions.
constexpr uint32_t HID_REPORT_SIZE = 64;

// Called on the link's own thread whenever the board appears (1) or goes (0).
using THidStateHandler = void (*)(void *AContext, uint8_t AAttached);

class IHidIntf
{
public:
    virtual int32_t QueryInterface(const TVocoraIID *AIid, void **AObj) = 0;
    virtual uint32_t AddRef() = 0;   // returns the new count
    virtual uint32_t Release() = 0;  // returns the new count; the object dies at 0

    // 1 while a board is attached.
    virtual uint8_t IsAttached() = 0;
    // Queues one report of HID_REPORT_SIZE bytes; 0 when no board is attached.
    virtual uint8_t WriteReport(const uint8_t *AReport) = 0;
    // Waits up to ATimeoutMs for the next report from the board and copies its
    // HID_REPORT_SIZE bytes; 0 on timeout or when the board goes (at once, not at the timeout).
    virtual uint8_t ReadReport(uint8_t *AReport, uint32_t ATimeoutMs) = 0;
    // Drops every report received and not yet read.
    virtual void FlushInput() = 0;
    // One handler at a time; nullptr removes it. Once this returns, the old handler is no
    // longer running and will not be called again.
    virtual void SetStateHandler(THidStateHandler AHandler, void *AContext) = 0;
    // Closes the current link (the board is looked for again as usual).
    virtual void DropLink() = 0;

protected:
    ~IHidIntf() = default;
};

// Exports of the usb_hid library (C linkage).
extern "C" {
typedef int32_t (*THidDllBegin)();
typedef int32_t (*TGetHidIntf)(IHidIntf **AIntf);
typedef int32_t (*THidDllEnd)();
}
// Their names, for resolving them at run time; GetHidIntf returns VOCORA_S_OK with a new
// reference, the Begin and End calls return 0.
inline constexpr const char *HID_EXPORT_BEGIN = "HidDllBegin";
inline constexpr const char *HID_EXPORT_GET_INTF = "GetHidIntf";
inline constexpr const char *HID_EXPORT_END = "HidDllEnd";
