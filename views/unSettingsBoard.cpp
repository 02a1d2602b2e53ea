#include "views/unSettingsForm.h"

// The settings page and the attached board: its word-length limit, and the settings sent to it.

#include "device/unBoardWordLength.h"
#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"
#include "device/unVocoraTypes.h"
#include "ui/unDialogForm.h"

#include <QLabel>

namespace {
// The board, when the device libraries are loaded and one may be attached.
IVocoraIntf *BoardLink()
{
    return DeviceLibrariesLoaded() ? VocoraIntf : nullptr;
}
} // namespace

int32_t TfrmSettings::BoardWordLengthLimitMs()
{
    IVocoraIntf *board = BoardLink();
    return board ? ::BoardWordLengthLimitMs(*board) : 0;
}

bool TfrmSettings::ValidateWordLength()
{
    return ValidateWordLength(*FSettings);
}

bool TfrmSettings::ValidateWordLength(const TProjectSettings &ASettings)
{
    return ValidateWordLength(ASettings.WordLengthIndex());
}

bool TfrmSettings::ValidateWordLength(int AWordLengthIndex)
{
    IVocoraIntf *board = BoardLink();
    if (!board)
        return true;
    int32_t length = 0;
    try {
        TProjectSettings candidate;
        candidate.SetWordLengthIndex(AWordLengthIndex);
        length = candidate.GetWordLengthMs();
    } catch (const ESettingsError &) {
        return true; // no word length chosen: nothing the board could refuse
    }
    if (WordLengthFitsBoard(*board, length))
        return true;
    if (DialogForm) {
        DialogForm->SetDialog(QStringLiteral("Invalid Word length!"),
                              QStringLiteral("Valid values for this device are 1s and 1.5s. You can change it in the "
                                             "project settings"),
                              {dbOK});
        DialogForm->exec();
    }
    return false;
}

bool TfrmSettings::UpdateOptionsAndParams(TVocoraScratchPad &AScratchpad) const
{
    // The same update as an upload makes, from the page's values.
    return ::UpdateOptionsAndParams(AScratchpad, ReadUploadSettings(*this));
}

void TfrmSettings::SendSettingsToBrik()
{
    SendSettingsToBrik(*this);
}

void TfrmSettings::SendSettingsToBrik(const ISettingsValues &ASettings)
{
    if (!DeviceLibrariesLoaded() || !VocoraIntf)
        return;
    TVocoraScratchPad pad{};
    if (!VocoraIntf->ReadScratchPad(&pad))
        return;
    if (::UpdateOptionsAndParams(pad, ReadUploadSettings(ASettings))) {
        VocoraIntf->WriteParams(&pad.params, 0);
        VocoraIntf->WriteOptions(&pad.options, 0);
    }
}
