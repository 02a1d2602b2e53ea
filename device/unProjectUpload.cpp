/*
 * Turns a project into a board upload and runs it as a fixed chain of steps. Upload reads the
 * settings and builds the memory image first, then checks the word length, reads the board's
 * scratch pad, and has the board prepare the upload. It then writes the three image blocks at the
 * addresses from that scratch pad's memory map, and finally writes the scratch pad back with the
 * fields FillUploadScratchPad changes. Fail records the failing step and message, and Step and
 * Progress forward to the optional callbacks. FRunning is reset by a scope guard on every exit, so
 * one upload runs at a time.
 */
#include "device/unProjectUpload.h"

#include "device/unVocoraIntf.h"
#include "model/unConvertUtils.h"

#include <exception>

TUploadSettings ReadUploadSettings(const ISettingsValues &ASettings)
{
    TUploadSettings s;
    s.wordLengthMs = ASettings.GetWordLengthMs();
    s.buffSize = uint32_t(TConvertUtils::LengthMsToBufferSize(s.wordLengthMs));
    s.dstMax = ASettings.GetMaxDistance();
    s.threshold = TProjectSettings::ThresholdOf(ASettings.GetThresholdString());
    s.recTTW = uint32_t(ASettings.GetTTW());
    s.commBaud = uint32_t(ASettings.GetDataRate());
    s.commIntf = uint32_t(TProjectSettings::CommIntfOf(ASettings.GetCommIntfName()));
    s.pinsState = TProjectSettings::PinsStateOf(ASettings);
    // Always 0 here; FillUploadScratchPad copies it into gpiocfg.dir.
    s.pinsDirection = 0;
    return s;
}

bool UpdateOptionsAndParams(TVocoraScratchPad &AScratchPad, const TUploadSettings &ASettings)
{
    bool changed = false;
    TParams &params = AScratchPad.params;
    // Generic so that each field keeps its own type; a field is written, and changed set, only
    // when the value differs. For example, buffSize 16000 on the board and 16000 in the settings
    // leaves changed false.
    const auto take = [&changed](auto &AField, auto AValue) {
        if (AField != AValue) {
            AField = AValue;
            changed = true;
        }
    };
    take(params.buffSize, ASettings.buffSize);
    take(params.recTTW, ASettings.recTTW);
    take(params.dstMax, ASettings.dstMax);
    take(params.commBaud, ASettings.commBaud);
    const bool automaticBit = GetOptionField(AScratchPad.options, OPTION_AUTO_THRESHOLD) != 0;
    // With an automatic threshold, params.threshold is left as the board gave it. A fixed value of
    // 20 writes 20, clears OPTION_AUTO_THRESHOLD and reports a change.
    if (!automaticBit && ASettings.threshold == -1) {
        SetOptionField(AScratchPad.options, OPTION_AUTO_THRESHOLD, 1);
        changed = true;
    } else if (ASettings.threshold != -1) {
        params.threshold = uint32_t(ASettings.threshold);
        SetOptionField(AScratchPad.options, OPTION_AUTO_THRESHOLD, 0);
        changed = true;
    }
    if (GetOptionField(AScratchPad.options, OPTION_COMM_INTF) != ASettings.commIntf) {
        SetOptionField(AScratchPad.options, OPTION_COMM_INTF, ASettings.commIntf);
        changed = true;
    }
    return changed;
}

void FillUploadScratchPad(TVocoraScratchPad &AScratchPad, const TUploadSettings &ASettings, size_t ACommandCount,
                          uint32_t ATemplatesSize)
{
    // Only the low 16 bits survive: 70000 commands give 70000 & 0xFFFF = 4464.
    AScratchPad.rCurr.rCount = uint16_t(ACommandCount & 0xFFFF);
    // The base lies just past the templates block: rTemplate 0x1000 with 0x800 template bytes
    // gives 0x1800.
    AScratchPad.rCurr.rBase = AScratchPad.memcfg.rTemplate + ATemplatesSize;
    UpdateOptionsAndParams(AScratchPad, ASettings);
    SetOptionField(AScratchPad.options, OPTION_BIT1, 1);
    SetOptionField(AScratchPad.options, OPTION_BIT2, 1);
    SetOptionField(AScratchPad.options, OPTION_COMM_INTF, ASettings.commIntf);
    AScratchPad.params.commBaud = ASettings.commBaud;
    AScratchPad.gpiocfg.val = ASettings.pinsState;
    AScratchPad.gpiocfg.dir = ASettings.pinsDirection;
}

void FillUploadScratchPad(TVocoraScratchPad &AScratchPad, const ISettingsValues &ASettings, size_t ACommandCount,
                          uint32_t ATemplatesSize)
{
    FillUploadScratchPad(AScratchPad, ReadUploadSettings(ASettings), ACommandCount, ATemplatesSize);
}

const char *UploadStepName(TUploadStep AStep)
{
    // The trailing return covers a value outside the enumeration.
    switch (AStep) {
    case TUploadStep::None:
        return "";
    case TUploadStep::BuildMemoryImage:
        return "BuildMemoryImage";
    case TUploadStep::ValidateWordLength:
        return "ValidateWordLength";
    case TUploadStep::ReadDeviceScratchPad:
        return "ReadDeviceScratchPad";
    case TUploadStep::PrepareUpload:
        return "PrepareUpload";
    case TUploadStep::WriteMemoryImage:
        return "WriteMemoryImage";
    case TUploadStep::WriteDeviceScratchPad:
        return "WriteDeviceScratchPad";
    }
    return "";
}

// Returns false so that each step can end with return Fail(...).
bool TProjectUpload::Fail(TUploadStep AStep, const QString &AError)
{
    FFailedStep = AStep;
    FError = AError;
    return false;
}

void TProjectUpload::Step(TUploadStep AStep)
{
    if (OnStep)
        OnStep(AStep);
}

void TProjectUpload::Progress(int32_t &AProgress, int32_t AValue)
{
    AProgress = AValue;
    if (OnProgress)
        OnProgress(AValue);
}

bool TProjectUpload::Upload(IVocoraIntf &ADevice, const TVoiceCommandList &ACommands,
                            const ISettingsValues &ASettings, int32_t &AProgress)
{
    // A nested call leaves FFailedStep and FError of the running upload untouched.
    if (FRunning)
        return false;
    FRunning = true;
    // The destructor clears FRunning on every return, and also when a device call throws past this
    // function.
    struct TRunning {
        bool &flag;
        ~TRunning() { flag = false; }
    } running{FRunning};
    FFailedStep = TUploadStep::None;
    FError.clear();

    Progress(AProgress, 95);

    // The image and the settings are made before the board is touched: preparing the upload
    // erases the board's command memory, so a project that cannot be uploaded must stop here.
    Step(TUploadStep::BuildMemoryImage);
    TUploadSettings settings;
    try {
        FImage = BuildMemoryImage(ACommands);
        settings = ReadUploadSettings(ASettings);
    } catch (const std::exception &e) {
        // Cleared so that Image() does not show the previous upload's image after a failed build.
        FImage = {};
        return Fail(TUploadStep::BuildMemoryImage, QString::fromUtf8(e.what()));
    }

    Step(TUploadStep::ValidateWordLength);
    bool fits = false;
    try {
        // A given ValidateWordLengthFunc replaces the built-in check; an exception from either one
        // becomes a failure of this step.
        fits = ValidateWordLengthFunc ? ValidateWordLengthFunc() : WordLengthFitsBoard(ADevice, settings.wordLengthMs);
    } catch (const std::exception &e) {
        return Fail(TUploadStep::ValidateWordLength, QString::fromUtf8(e.what()));
    }
    if (!fits)
        return Fail(TUploadStep::ValidateWordLength,
                    QStringLiteral("Valid values for this device are 1s and 1.5s. You can change it in the project "
                                   "settings"));

    Step(TUploadStep::ReadDeviceScratchPad);
    // Zeroed first so that a failed read leaves no data from the last upload in ScratchPad().
    FScratchPad = {};
    if (!ADevice.ReadScratchPad(&FScratchPad))
        return Fail(TUploadStep::ReadDeviceScratchPad, QStringLiteral("The device's configuration could not be read."));

    Step(TUploadStep::PrepareUpload);
    if (!ADevice.PrepareUpload())
        return Fail(TUploadStep::PrepareUpload, QStringLiteral("The device did not prepare the upload."));
    Progress(AProgress, 100);

    Step(TUploadStep::WriteMemoryImage);
    // Addresses come from the board's own scratch pad, so the image goes where this board keeps
    // each block.
    const TMemCfg &map = FScratchPad.memcfg;
    // Held in a named local so that the reference in blocks refers to an object that lives through
    // the loop.
    const QByteArray nframes = FImage.NFramesBytes();
    const struct {
        const char *what;
        uint32_t address;
        const QByteArray &bytes;
    } blocks[] = {{"templates", map.rTemplate, FImage.Templates},
                  {"frame counts", map.rNFrame, nframes},
                  {"actions", map.rAction, FImage.Actions}};
    // Written in array order, templates then frame counts then actions, stopping at the first
    // block refused. The message looks like "frame counts (24 bytes at 0x00002000)", with the
    // address padded to 8 hex digits.
    for (const auto &block : blocks) {
        const auto *data = reinterpret_cast<const uint8_t *>(block.bytes.constData());
        if (!ADevice.WriteMemory(block.address, uint32_t(block.bytes.size()), data))
            return Fail(TUploadStep::WriteMemoryImage,
                        QStringLiteral("The device did not take the %1 (%2 bytes at 0x%3).")
                            .arg(QLatin1String(block.what))
                            .arg(block.bytes.size())
                            .arg(block.address, 8, 16, QLatin1Char('0')));
    }

    Step(TUploadStep::WriteDeviceScratchPad);
    // The count and the template size come from the image built at the start, and the values are
    // laid over the scratch pad just read, so fields not set here keep the board's values.
    FillUploadScratchPad(FScratchPad, settings, size_t(FImage.CommandCount()), uint32_t(FImage.Templates.size()));
    if (!ADevice.WriteScratchPad(&FScratchPad))
        return Fail(TUploadStep::WriteDeviceScratchPad, QStringLiteral("The device did not take its new configuration."));
    return true;
}
