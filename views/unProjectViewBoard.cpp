// The project view's work with the board: writing the project into it.

#include "views/unProjectViewForm.h"

#include "device/unDllLoader.h"
#include "ui/unDialogForm.h"
#include "views/unSettingsForm.h"

#include <QCoreApplication>

#include <exception>

bool TProjectViewForm::Upload(int32_t &AProgress)
{
    const ISettingsValues *settings = FSettings ? static_cast<const ISettingsValues *>(FSettings.data()) : FSettingsPage.data();
    if (!VocoraIntf || !settings)
        return false;
    // The board is driven synchronously on this thread; between its steps the main window's
    // timer gets its turn, so that the progress bar climbs while the board works.
    FUpload.OnStep = [](TUploadStep) { QCoreApplication::processEvents(); };
    // The settings page's check also tells the user which word lengths the board takes.
    FUpload.ValidateWordLengthFunc = [own = FSettings, page = FSettingsPage] {
        return own ? TfrmSettings::ValidateWordLength(*own) : page && page->ValidateWordLength();
    };
    QString refusal;
    bool done = false;
    try {
        done = FUpload.Upload(*VocoraIntf, FList->Commands(), *settings, AProgress);
        // Only a project that cannot be uploaded at all is explained; a board that refuses a
        // step is reported by the status line alone.
        if (!done && FUpload.FailedStep() == TUploadStep::BuildMemoryImage)
            refusal = FUpload.Error();
    } catch (const std::exception &e) {
        done = false;
        refusal = QString::fromUtf8(e.what());
    }
    if (!refusal.isEmpty() && DialogForm) {
        DialogForm->SetDialog(QStringLiteral("Upload Failed"), refusal, {dbOK});
        DialogForm->exec();
    }
    return done;
}
