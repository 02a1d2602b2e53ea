#pragma once

// The board's configuration records and the device information record. These are a binary
// format shared with the device library and the board's firmware: packed, little-endian,
// every size and offset pinned below so that a layout change cannot slip through.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the device records are little-endian and used in place");

#pragma pack(push, 1)

// The command set that was uploaded last.
struct TRInfo
{
    uint16_t rCount;     // number of voice commands uploaded
    uint8_t padding[2];  // owned by the board; written back as read
    uint32_t rBase;      // device address just past the uploaded templates
};

// The board's memory map; the board supplies it and the editor never changes it.
struct TMemCfg
{
    uint32_t rStart;
    uint32_t rEnd;
    uint32_t rNFrame;    // frame-count array
    uint32_t rAction;    // action table
    uint32_t rTemplate;  // templates block
};

// Recognition and interface parameters.
struct TParams
{
    uint32_t buffSize;   // recording length in bytes (word length in ms x 16)
    float dstMax;        // largest match distance accepted
    uint32_t threshold;  // noise level while the automatic noise level is off
    uint32_t recTTW;     // recording timeout in seconds
    uint32_t commBaud;   // UART data rate in bits per second
};

struct TOptions
{
    uint32_t val;
};

struct TGpioCfg
{
    uint32_t dir;  // pin directions
    uint32_t val;  // initial pin states, bit n is pin IO(n+1)
};

// The board's 60-byte configuration record.
struct TVocoraScratchPad
{
    TRInfo rCurr;
    TMemCfg memcfg;
    TParams params;
    TOptions options;
    TGpioCfg gpiocfg;
};

// What the board tells about itself. The caller clears infoVersion before asking; the
// library fills the whole record. Texts are UTF-8, zero-padded.
struct TDeviceInfo
{
    uint16_t infoVersion;       // 0 from the caller; the record's revision (1) on return
    uint16_t protocolVersion;   // protocol version the board speaks
    uint16_t vendorId;
    uint16_t productId;
    uint32_t firmwareVersion;   // major << 16 | minor << 8 | patch
    uint32_t hardwareRevision;
    uint8_t deviceType;         // 40: the variant limited to 1 s and 1.5 s words
    uint8_t reserved1[3];
    uint32_t memorySize;        // bytes of command memory
    uint32_t maxCommands;       // commands the memory map has room for
    uint32_t maxWordBytes;      // longest recording the board takes, in PCM bytes
    char serialNumber[32];
    char productName[64];
    char manufacturer[64];
    uint8_t reserved2[92];
};

#pragma pack(pop)

static_assert(sizeof(TRInfo) == 8);
static_assert(offsetof(TRInfo, rCount) == 0);
static_assert(offsetof(TRInfo, padding) == 2);
static_assert(offsetof(TRInfo, rBase) == 4);

static_assert(sizeof(TMemCfg) == 20);
static_assert(offsetof(TMemCfg, rStart) == 0);
static_assert(offsetof(TMemCfg, rEnd) == 4);
static_assert(offsetof(TMemCfg, rNFrame) == 8);
static_assert(offsetof(TMemCfg, rAction) == 12);
static_assert(offsetof(TMemCfg, rTemplate) == 16);

static_assert(sizeof(float) == 4);
static_assert(sizeof(TParams) == 20);
static_assert(offsetof(TParams, buffSize) == 0);
static_assert(offsetof(TParams, dstMax) == 4);
static_assert(offsetof(TParams, threshold) == 8);
static_assert(offsetof(TParams, recTTW) == 12);
static_assert(offsetof(TParams, commBaud) == 16);

static_assert(sizeof(TOptions) == 4);
static_assert(offsetof(TOptions, val) == 0);

static_assert(sizeof(TGpioCfg) == 8);
static_assert(offsetof(TGpioCfg, dir) == 0);
static_assert(offsetof(TGpioCfg, val) == 4);

static_assert(sizeof(TVocoraScratchPad) == 60);
static_assert(offsetof(TVocoraScratchPad, rCurr) == 0);
static_assert(offsetof(TVocoraScratchPad, memcfg) == 8);
static_assert(offsetof(TVocoraScratchPad, params) == 28);
static_assert(offsetof(TVocoraScratchPad, options) == 48);
static_assert(offsetof(TVocoraScratchPad, gpiocfg) == 52);

static_assert(sizeof(TDeviceInfo) == 284);
static_assert(offsetof(TDeviceInfo, infoVersion) == 0);
static_assert(offsetof(TDeviceInfo, protocolVersion) == 2);
static_assert(offsetof(TDeviceInfo, vendorId) == 4);
static_assert(offsetof(TDeviceInfo, productId) == 6);
static_assert(offsetof(TDeviceInfo, firmwareVersion) == 8);
static_assert(offsetof(TDeviceInfo, hardwareRevision) == 12);
static_assert(offsetof(TDeviceInfo, deviceType) == 16);
static_assert(offsetof(TDeviceInfo, reserved1) == 17);
static_assert(offsetof(TDeviceInfo, memorySize) == 20);
static_assert(offsetof(TDeviceInfo, maxCommands) == 24);
static_assert(offsetof(TDeviceInfo, maxWordBytes) == 28);
static_assert(offsetof(TDeviceInfo, serialNumber) == 32);
static_assert(offsetof(TDeviceInfo, productName) == 64);
static_assert(offsetof(TDeviceInfo, manufacturer) == 128);
static_assert(offsetof(TDeviceInfo, reserved2) == 192);

// Board variant whose words are limited to 1 s and 1.5 s.
constexpr uint8_t DEVICE_TYPE_SHORT_WORDS = 40;

// Option field specs: low byte the width in bits, high byte the shift (lowest bit).
constexpr uint16_t OPTION_AUTO_THRESHOLD = 0x0001;
constexpr uint16_t OPTION_BIT1 = 0x0101;
constexpr uint16_t OPTION_BIT2 = 0x0201;
constexpr uint16_t OPTION_COMM_INTF = 0x0403;

// Values of OPTION_COMM_INTF.
constexpr uint32_t COMM_INTF_USB = 0;
constexpr uint32_t COMM_INTF_UART = 1;

// The field's value: val shifted right by the field's shift, masked to its width.
// Valid specs have widths 1 to 31 and shifts 0 to 31; any other spec selects no bits
// beyond the 32-bit word (a width of 0 selects none), so nothing is undefined.
uint32_t GetOptionField(const TOptions &AOptions, uint16_t ASpec);
// Clears the field's bits and sets them to AValue shifted into place; bits of AValue beyond
// the field's width are dropped and every other bit of val is kept.
void SetOptionField(TOptions &AOptions, uint16_t ASpec, uint32_t AValue);
