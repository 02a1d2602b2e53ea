/*
 * Codes protocol frames into 64-byte reports and back: a 6-byte header, up to 56 payload bytes,
 * and a CRC-16 over the first 62 bytes stored little-endian in the last two. Crc32 checks whole
 * data phases, and the Put/Get helpers write and read little-endian integers. TimingMs turns an
 * environment variable into a bounded wait. The op table maps op codes to protocol and
 * device-operation names for logs and option lookup.
 */
#include "devicelib/unVocoraProtocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>


namespace vocproto {

uint16_t Crc16(const uint8_t *AData, size_t ASize)
{
    // Bit by bit, most significant bit first: each byte is folded into the high half and then
    // shifted eight times.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < ASize; ++i) {
        crc ^= uint16_t(AData[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

namespace {

std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

uint32_t Crc32(const uint8_t *AData, size_t ASize)
{
    // A function-local static is built once, on the first call; C++11 makes that first
    // initialisation thread-safe.
    static const std::array<uint32_t, 256> table = MakeCrc32Table();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < ASize; ++i)
        crc = table[(crc ^ AData[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Encode(const TFrame &AFrame, uint8_t *AReport)
{
    // The whole report is zeroed first, so unused payload bytes are zero and the CRC covers a
    // defined value.
    std::memset(AReport, 0, REPORT_SIZE);
    // The length byte records the cut length, so it always matches the bytes copied.
    const size_t len = std::min(AFrame.payload.size(), MAX_PAYLOAD);
    AReport[0] = MAGIC;
    AReport[1] = VERSION;
    AReport[2] = AFrame.op;
    AReport[3] = AFrame.seq;
    AReport[4] = AFrame.status;
    AReport[5] = uint8_t(len);
    if (len)
        std::memcpy(AReport + HEADER_SIZE, AFrame.payload.data(), len);
    const uint16_t crc = Crc16(AReport, CHECKSUM_OFFSET);
    AReport[62] = uint8_t(crc & 0xFF);
    AReport[63] = uint8_t(crc >> 8);
}

TDecodeResult Decode(const uint8_t *AReport, TFrame &AFrame)
{
    // The checksum is tested before version and length, so a damaged report is reported as
    // BadChecksum rather than as a wrong version or length.
    if (AReport[0] != MAGIC)
        return TDecodeResult::BadMagic;
    const uint16_t crc = uint16_t(AReport[62] | (AReport[63] << 8));
    if (crc != Crc16(AReport, CHECKSUM_OFFSET))
        return TDecodeResult::BadChecksum;
    if (AReport[1] != VERSION)
        return TDecodeResult::BadVersion;
    const size_t len = AReport[5];
    // A length over 56 is refused even with a good CRC, because it would read into the checksum
    // bytes.
    if (len > MAX_PAYLOAD)
        return TDecodeResult::BadLength;
    // AFrame is written only once every check has passed, so a failed decode leaves it unchanged.
    AFrame.op = AReport[2];
    AFrame.seq = AReport[3];
    AFrame.status = AReport[4];
    AFrame.payload.assign(AReport + HEADER_SIZE, AReport + HEADER_SIZE + len);
    return TDecodeResult::Ok;
}

void PutU16(std::vector<uint8_t> &AOut, uint16_t AValue)
{
    // Low byte first; GetU16 reads it back the same way.
    AOut.push_back(uint8_t(AValue & 0xFF));
    AOut.push_back(uint8_t(AValue >> 8));
}

void PutU32(std::vector<uint8_t> &AOut, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        AOut.push_back(uint8_t((AValue >> (8 * i)) & 0xFF));
}

uint16_t GetU16(const uint8_t *AData)
{
    return uint16_t(AData[0] | (AData[1] << 8));
}

uint32_t GetU32(const uint8_t *AData)
{
    return uint32_t(AData[0]) | (uint32_t(AData[1]) << 8) | (uint32_t(AData[2]) << 16)
           | (uint32_t(AData[3]) << 24);
}

uint32_t TimingMs(const char *AVariable, uint32_t ADefault)
{
    const char *text = std::getenv(AVariable);
    // An unset or empty variable gives the default.
    if (!text || !*text)
        return ADefault;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Overflow, trailing characters, a leading minus (which strtoull would wrap), zero and
    // anything over MAX_TIMING_MS all give the default. For example, "250" gives 250, while
    // "250ms" and "0" give ADefault.
    if (errno != 0 || *end != '\0' || *text == '-' || value < 1 || value > MAX_TIMING_MS)
        return ADefault;
    return uint32_t(value);
}

namespace {

struct TOpNames
{
    uint8_t op;
    const char *name;
    const char *intfName;
};

constexpr TOpNames OpTable[] = {
    {OP_HELLO, "HELLO", "Hello"},
    {OP_DEVICE_INFO, "DEVICE_INFO", "ReadDeviceInfo"},
    {OP_READ_SCRATCHPAD, "READ_SCRATCHPAD", "ReadScratchPad"},
    {OP_WRITE_SCRATCHPAD, "WRITE_SCRATCHPAD", "WriteScratchPad"},
    {OP_WRITE_PARAMS, "WRITE_PARAMS", "WriteParams"},
    {OP_WRITE_OPTIONS, "WRITE_OPTIONS", "WriteOptions"},
    {OP_RECORD, "RECORD", "RecordCommand"},
    {OP_READ_PCM, "READ_PCM", "ReadRecordedPcm"},
    {OP_READ_TEMPLATE, "READ_TEMPLATE", "ReadRecordedTemplate"},
    {OP_PREPARE_UPLOAD, "PREPARE_UPLOAD", "PrepareUpload"},
    {OP_WRITE_MEMORY, "WRITE_MEMORY", "WriteMemory"},
    {OP_RELEASE, "RELEASE", "Disconnect"},
    {OP_LISTEN, "LISTEN", "StartListening"},
    {OP_STOP_LISTEN, "STOP_LISTEN", "StopListening"},
    {OP_NOTE_RECOGNISED, "RECOGNISED", "Recognised"},
    {OP_NOTE_HEARD, "HEARD", "Heard"},
    {OP_NOTE_PINS, "PINS", "Pins"},
    {OP_DATA, "DATA", "Data"},
};

// Compares names ignoring ASCII case, lengths first. The casts to unsigned char keep tolower away
// from negative char values.
bool SameText(const std::string &A, const char *B)
{
    const size_t n = std::strlen(B);
    if (A.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

} // namespace

const char *OpName(uint8_t AOp)
{
    // The REPLY bit is masked, so the board's frames are named by their request op; for example,
    // 0x8B gives WRITE_MEMORY.
    for (const auto &entry : OpTable)
        if (entry.op == (AOp & ~REPLY))
            return entry.name;
    return "UNKNOWN";
}

uint8_t OpFromName(const std::string &AName)
{
    for (const auto &entry : OpTable)
        if (entry.op != OP_DATA && (SameText(AName, entry.name) || SameText(AName, entry.intfName)))
            return entry.op;
    return 0;
}

const char *StatusName(uint8_t AStatus)
{
    switch (AStatus) {
    case ST_OK: return "OK";
    case ST_FAILED: return "FAILED";
    case ST_BAD_REQUEST: return "BAD_REQUEST";
    case ST_BAD_ARGUMENT: return "BAD_ARGUMENT";
    case ST_OUT_OF_RANGE: return "OUT_OF_RANGE";
    case ST_NOT_READY: return "NOT_READY";
    case ST_BAD_DATA: return "BAD_DATA";
    case ST_VERSION: return "VERSION";
    default: return "UNKNOWN";
    }
}

} // namespace vocproto
