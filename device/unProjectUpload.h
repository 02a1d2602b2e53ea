#pragma once

// The upload of a project into the board, without windows: the memory image goes into the
// board's memory at the addresses of its own memory map, then the configuration record is
// written with the command count, the project's settings and the initial pin states. The
// editor's project view and vocora-cli both drive the board through this one class.

#include "device/unBoardWordLength.h"
#include "device/unVocoraTypes.h"
#include "model/unMemoryImage.h"
#include "model/unProjectSettings.h"

#include <QString>

#include <cstdint>
#include <functional>

class IVocoraIntf;

// The project's settings as the board takes them, read once before the board is touched.
struct TUploadSettings
{
    int32_t wordLengthMs = 0;
    uint32_t buffSize = 0;      // word length in ms x 16
    float dstMax = 0;
    int32_t threshold = -1;     // -1: automatic noise level
    uint32_t recTTW = 0;
    uint32_t commBaud = 0;
    uint32_t commIntf = 0;      // 1 UART, 0 USB
    uint32_t pinsState = 0;
    uint32_t pinsDirection = 0;
};

// Throws ESettingsError for a value the settings cannot give (no word length chosen, ...).
TUploadSettings ReadUploadSettings(const ISettingsValues &ASettings);

// Brings the parameters and the noise-level and interface options of a scratch pad in line
// with the settings; true when anything changed. A fixed noise level always counts as a
// change, so that it is sent even when the board holds it already.
bool UpdateOptionsAndParams(TVocoraScratchPad &AScratchPad, const TUploadSettings &ASettings);

// The scratch pad of an upload, starting from the one just read from the board: rCount (low
// 16 bits of the count) and rBase (rTemplate + size of the templates block), the settings,
// OPTION_BIT1 and OPTION_BIT2 set, the interface, the data rate and the pins. The memory map,
// the padding of rCurr and every other option bit keep what the board gave.
void FillUploadScratchPad(TVocoraScratchPad &AScratchPad, const TUploadSettings &ASettings, size_t ACommandCount,
                          uint32_t ATemplatesSize);
void FillUploadScratchPad(TVocoraScratchPad &AScratchPad, const ISettingsValues &ASettings, size_t ACommandCount,
                          uint32_t ATemplatesSize);

enum class TUploadStep {
    None,
    BuildMemoryImage,      // image and settings checked before the board is touched
    ValidateWordLength,
    ReadDeviceScratchPad,
    PrepareUpload,
    WriteMemoryImage,      // templates, frame counts, actions: each only after the one before
    WriteDeviceScratchPad,
};
// "BuildMemoryImage", ... ("" for None).
const char *UploadStepName(TUploadStep AStep);

class TProjectUpload
{
public:
    // Called with the new target percentage: 95 at the start, 100 once the board has
    // prepared the upload.
    std::function<void(int32_t AProgress)> OnProgress;
    // Called as each step starts, in the order they run.
    std::function<void(TUploadStep AStep)> OnStep;
    // The word-length check. Empty: WordLengthFitsBoard, which shows nothing. The editor passes
    // the settings page's ValidateWordLength, which shows "Invalid Word length!".
    std::function<bool()> ValidateWordLengthFunc;

    // Runs the whole upload and returns whether every step succeeded; AProgress follows
    // OnProgress. It stops at the first failing step: later device operations are not tried
    // and nothing is rolled back. A call while an upload runs does nothing and returns false.
    bool Upload(IVocoraIntf &ADevice, const TVoiceCommandList &ACommands, const ISettingsValues &ASettings,
                int32_t &AProgress);

    bool IsRunning() const { return FRunning; }
    // Of the last upload: where it stopped (None after success) and why, in a sentence.
    TUploadStep FailedStep() const { return FFailedStep; }
    const QString &Error() const { return FError; }
    // Of the last upload, kept until the next: the image and the scratch pad as written.
    const TMemoryImage &Image() const { return FImage; }
    const TVocoraScratchPad &ScratchPad() const { return FScratchPad; }

private:
    bool Fail(TUploadStep AStep, const QString &AError);
    void Step(TUploadStep AStep);
    void Progress(int32_t &AProgress, int32_t AValue);

    bool FRunning = false;
    TUploadStep FFailedStep = TUploadStep::None;
    QString FError;
    TMemoryImage FImage;
    TVocoraScratchPad FScratchPad{};
};
