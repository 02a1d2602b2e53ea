#pragma once

// The command protocol between the vocora library and the board, shared by both ends.
// PROTOCOL.md beside this file is its description for firmware; keep the two in step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vocproto {

constexpr uint8_t MAGIC = 0x56;    // 'V'
constexpr uint8_t VERSION = 1;
constexpr size_t REPORT_SIZE = 64;
constexpr size_t HEADER_SIZE = 6;  // magic, version, op, seq, status, length
constexpr size_t CHECKSUM_OFFSET = 62;
constexpr size_t MAX_PAYLOAD = CHECKSUM_OFFSET - HEADER_SIZE;  // 56
constexpr size_t CHUNK_DATA = MAX_PAYLOAD - 4;                 // 52 data bytes per DATA frame

constexpr uint8_t REPLY = 0x80;  // set in the op of every frame the board sends

enum Op : uint8_t {
    OP_HELLO = 0x01,
    OP_DEVICE_INFO = 0x02,
    OP_READ_SCRATCHPAD = 0x03,
    OP_WRITE_SCRATCHPAD = 0x04,
    OP_WRITE_PARAMS = 0x05,
    OP_WRITE_OPTIONS = 0x06,
    OP_RECORD = 0x07,
    OP_READ_PCM = 0x08,
    OP_READ_TEMPLATE = 0x09,
    OP_PREPARE_UPLOAD = 0x0A,
    OP_WRITE_MEMORY = 0x0B,
    OP_RELEASE = 0x0C,
    OP_LISTEN = 0x0D,
    OP_STOP_LISTEN = 0x0E,
    // Notifications: frames the board sends of its own accord (seq 0, op | REPLY).
    OP_NOTE_RECOGNISED = 0x20,  // the USB report of a recognised command
    OP_NOTE_HEARD = 0x21,       // what listening heard and how it matched
    OP_NOTE_PINS = 0x22,        // the pins changed
    OP_DATA = 0x40,
};

constexpr uint8_t NOTE_SEQ = 0;  // the host never uses it, so a notification is never an answer

enum Status : uint8_t {
    ST_OK = 0,
    ST_FAILED = 1,        // the board could not do it
    ST_BAD_REQUEST = 2,   // unknown op or malformed payload
    ST_BAD_ARGUMENT = 3,  // a value the board does not take
    ST_OUT_OF_RANGE = 4,  // an address or offset outside what the board has
    ST_NOT_READY = 5,     // wrong state: no recording, no upload prepared
    ST_BAD_DATA = 6,      // a data phase out of order or with a wrong CRC-32
    ST_VERSION = 7,       // protocol version not spoken
};

// Payload sizes of the fixed requests and replies.
constexpr size_t HELLO_REPLY_SIZE = 12;        // version u16, deviceType u8, 0 u8, bootId u32, memorySize u32
constexpr size_t RECORD_REQUEST_SIZE = 8;      // timeout s u32, mode u32
constexpr size_t RECORD_REPLY_SIZE = 12;       // pcmSize u32, templateSize u32, recordingId u32
constexpr size_t READ_REC_REQUEST_SIZE = 12;   // recordingId u32, offset u32, length u32
constexpr size_t READ_REPLY_SIZE = 8;          // total u32, crc32 u32, then DATA frames
constexpr size_t WRITE_MEMORY_REQUEST_SIZE = 12;  // address u32, size u32, crc32 u32
constexpr size_t WRITE_BLOCK_REQUEST_SIZE = 8;    // size u32, crc32 u32 (scratch pad)
constexpr size_t LISTEN_REQUEST_SIZE = 8;         // timeout s u32, count u32
constexpr size_t NOTE_RECOGNISED_SIZE = 2;        // index u16
constexpr size_t NOTE_HEARD_SIZE = 56;            // see PROTOCOL.md
constexpr size_t NOTE_PINS_MAX_CHANGES = 9;       // changes of 6 bytes after count and dropped
constexpr size_t HEARD_REPORT_MAX = 8;
constexpr size_t HEARD_NAME_MAX = 26;

// Timing of the libraries (milliseconds): the shipped values. The waits can be changed through
// the environment (TimingMs), read when an interface or a link is created, so that tests need
// not sit out the shipped waits.
constexpr uint32_t REPLY_TIMEOUT_MS = 2000;     // any one frame awaited; VOCORA_REPLY_TIMEOUT_MS
constexpr uint32_t RECORD_MARGIN_MS = 3000;     // added to the recording's own timeout; VOCORA_RECORD_MARGIN_MS
constexpr uint32_t PER_CHUNK_MS = 10;           // added to a data phase's deadline per frame
constexpr uint32_t ATTACH_RETRY_MS = 300;       // a missing board is looked for this often; VOCORA_ATTACH_RETRY_MS
constexpr uint32_t MAX_TIMING_MS = 600000;

// $AVariable as a whole number of milliseconds from 1 to MAX_TIMING_MS, else ADefault.
uint32_t TimingMs(const char *AVariable, uint32_t ADefault);

struct TFrame
{
    uint8_t op = 0;
    uint8_t seq = 0;
    uint8_t status = 0;
    std::vector<uint8_t> payload;  // at most MAX_PAYLOAD bytes
};

enum class TDecodeResult { Ok, BadMagic, BadVersion, BadLength, BadChecksum };

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF) of each frame's first 62 bytes.
uint16_t Crc16(const uint8_t *AData, size_t ASize);
// CRC-32 (IEEE 802.3, the zlib one) of a whole data phase.
uint32_t Crc32(const uint8_t *AData, size_t ASize);

// Writes the 64-byte report; unused payload bytes are zero. Payloads over MAX_PAYLOAD are cut.
void Encode(const TFrame &AFrame, uint8_t *AReport);
TDecodeResult Decode(const uint8_t *AReport, TFrame &AFrame);

void PutU16(std::vector<uint8_t> &AOut, uint16_t AValue);
void PutU32(std::vector<uint8_t> &AOut, uint32_t AValue);
uint16_t GetU16(const uint8_t *AData);
uint32_t GetU32(const uint8_t *AData);

// The op's name as written in logs and in the board's options ("WRITE_MEMORY").
const char *OpName(uint8_t AOp);
// The op for a name: the protocol name or the device operation's name ("WriteMemory"),
// case-insensitive; 0 when unknown.
uint8_t OpFromName(const std::string &AName);
const char *StatusName(uint8_t AStatus);

} // namespace vocproto
