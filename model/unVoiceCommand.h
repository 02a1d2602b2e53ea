#pragma once

// The in-memory model of a project's voice commands: a command, the action it
// assigns to each of the board's twelve pins, and the timing of a pulse action.
// Plain data: no user interface, no device.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Pins: pin code n (0 to 11) is shown as "IO<n+1>".
inline constexpr int cPinCount = 12;

// Action codes, stored in documents and sent to the device as these numbers.
// The code is also the position of the name in the action list of the command page.
enum TActionCode : int32_t {
    acNone = 0,
    acOn = 1,
    acOff = 2,
    acToggle = 3,
    acPulse = 4,
};
inline constexpr int cActionCodeCount = 5;
inline constexpr std::array<const char *, cActionCodeCount> cActionNames = {
    "NONE", "ON", "OFF", "TOGGLE", "PULSE"};

// "IO1" .. "IO12" for pin codes 0 .. 11; an empty string for any other code.
QString PinName(int APinCode);
// "NONE" .. "PULSE" for action codes 0 .. 4; an empty string for any other code.
QString ActionName(int AActCode);

// The voice pattern (recognition template) as the device returns it; all integers
// little-endian: frame count F (int32), frame length L (int32, 4-byte values per
// frame), then F x L x 4 bytes of frame data that the editor never interprets.
namespace VoicePattern {
inline constexpr int cHeaderSize = 8;
// 8 + F x L x 4; -1 for a negative F or L or a size beyond 64 bits, which no
// pattern can have (a header read from broken bytes).
int64_t SizeFor(int32_t AFrameCount, int32_t AFrameLength);
// The frame count from the first 4 bytes; 0 when the pattern is shorter than that.
int32_t FrameCount(QByteArrayView APattern);
// The frame length from bytes 4 to 7; 0 when the pattern is shorter than that.
int32_t FrameLength(QByteArrayView APattern);
// The bytes from offset 8 onward (empty for a pattern without frame data).
QByteArrayView FrameData(QByteArrayView APattern);
} // namespace VoicePattern

// Timing of a PULSE action. Every action has one, whatever its code, so that the
// values survive a change of the code away from PULSE and back.
class TVoiceActionTime {
public:
    uint32_t base = 100; // period T in milliseconds
    uint32_t duty = 50;  // duty ratio D in percent, 0 to 100
    uint32_t nbase = 0;  // repeat count N; 0 repeats for ever

    friend bool operator==(const TVoiceActionTime &, const TVoiceActionTime &) = default;
};

// The action of one command on one pin. The fields are public because the
// serializer and the upload read and write them directly.
class TVoiceAction {
public:
    explicit TVoiceAction(int32_t APinCode) : fGpioCode(APinCode) {}

    int32_t fGpioCode;            // pin code, 0 to 11
    int32_t fActCode = acNone;    // action code, 0 to 4
    TVoiceActionTime fActTime;    // owned by value: lives and dies with the action

    int32_t GetGpioCode() const { return fGpioCode; }
    void SetGpioCode(int32_t AValue) { fGpioCode = AValue; }
    int32_t GetActCode() const { return fActCode; }
    void SetActCode(int32_t AValue) { fActCode = AValue; }
    TVoiceActionTime &GetActTime() { return fActTime; }
    const TVoiceActionTime &GetActTime() const { return fActTime; }
    void SetActTime(const TVoiceActionTime &AValue) { fActTime = AValue; }

    friend bool operator==(const TVoiceAction &, const TVoiceAction &) = default;
};

// One voice command: its recording, its template and its 12 pin actions.
class TVoiceCommand {
public:
    // 12 actions with pin codes 0 .. 11, all NONE with the default timing;
    // index and length 0, texts and byte arrays empty.
    TVoiceCommand();

    int32_t GetVIndex() const { return FIndex; }
    void SetVIndex(int32_t AValue) { FIndex = AValue; }
    int32_t GetLength() const { return FLength; }
    void SetLength(int32_t AValue) { FLength = AValue; }
    const QString &GetDescription() const { return FDescription; }
    void SetDescription(const QString &AValue) { FDescription = AValue; }
    const QString &GetName() const { return FName; }
    void SetName(const QString &AValue) { FName = AValue; }

    // The setters store a copy: the command never shares its bytes with the caller,
    // not even with a QByteArray made by fromRawData over a device buffer. An
    // array handed over as an rvalue that owns its bytes alone is taken as it is.
    const QByteArray &GetPCMData() const { return FPCMData; }
    void SetPCMData(QByteArrayView AValue);
    void SetPCMData(QByteArray &&AValue);
    const QByteArray &GetVoicePattern() const { return FVoiceData; }
    void SetVoicePattern(QByteArrayView AValue);
    void SetVoicePattern(QByteArray &&AValue);

    // Always 12; the actions are created with the command and only ever edited.
    int GetNumOfActions() const { return static_cast<int>(FActions.size()); }
    // The action for pin position AIdx (0 to 11); throws std::out_of_range otherwise.
    TVoiceAction &GetAction(int AIdx);
    const TVoiceAction &GetAction(int AIdx) const;

    friend bool operator==(const TVoiceCommand &, const TVoiceCommand &) = default;

private:
    int32_t FIndex = 0;
    int32_t FLength = 0;
    QString FDescription;
    std::vector<TVoiceAction> FActions;
    QString FName;
    QByteArray FPCMData;
    QByteArray FVoiceData;
};
