// The cards the main window builds: what each lazily built card is given when it is first
// needed, and the recording card's collaborators.

#include "app/unMainForm.h"

#include "app/unAboutForm.h"
#include "app/unInstanceLinks.h"
#include "audio/unRecordForm.h"
#include "device/unBrikWaitForm.h"
#include "export/unExportConstantsForm.h"
#include "model/unConstantsGenerator.h"
#include "ui/unActionList.h"
#include "ui/unHelp.h"
#include "views/unNewProjectForm.h"
#include "views/unProjectViewForm.h"
#include "views/unPulseParametersForm.h"
#include "views/unSettingsForm.h"

#include <QPointer>

void TdRVocoraMainForm::SetCardFactories()
{
    // The cards below are built the first time they are used; each takes the state of the
    // window it then finds.
    NewProjectForm.SetFactory([this] { return new TNewProjectForm(this); },
                              [this](TNewProjectForm *card) {
                                  card->SetActionList(VocoraActionList);
                                  card->SetProjectState(ProjectState);
                              });
    frmAbout.SetFactory([this] { return new TfrmAbout(this); });
    frmExportConstants.SetFactory([this] { return new TfrmExportConstants(this); }, [this](TfrmExportConstants *card) {
        RegisterInstance(::frmExportConstants, card);
        card->SetActionList(VocoraActionList);
        card->SetCommandsFunc([this] {
            return ProjectViewForm ? ConstantsCommandsOf(ProjectViewForm->GetVoiceCommandsList())
                                   : std::vector<TConstantsCommand>{};
        });
        card->SetHelp(FHelp.get());
        ConnectExportCard(card);
    });
    // The command page's rows open the pulse card: it is built when a row first opens it.
    PulseParamtersForm.SetFactory([this] { return new TPulseParamtersForm(this); }, [this](TPulseParamtersForm *card) {
        RegisterInstance(::PulseParamtersForm, card);
        card->SetActionList(VocoraActionList);
    });
    BrikWaitForm.SetFactory([this] { return new TBrikWaitForm(this, UsbWaitObject); }, [this](TBrikWaitForm *card) {
        RegisterInstance(::BrikWaitForm, card);
        card->SetActionList(VocoraActionList);
        // The device's state decides the card's words, as the presence handlers set them.
        if (FBrikConnected)
            card->SetMessages(QStringLiteral("Detecting ambient noise"),
                              QStringLiteral("Please keep silent while Vocora device detects\r\nambient noise levels."),
                              1);
        else
            card->SetMessages(QStringLiteral("Connect Your Vocora"),
                              QStringLiteral("Please connect the Vocora device to your PC."), 0);
    });
}

void TdRVocoraMainForm::CreateRecordForm()
{
    RecordForm.SetFactory([this] { return new TRecordForm(this); }, [this](TRecordForm *ACard) { SetUpRecordForm(ACard); });
}

void TdRVocoraMainForm::SetUpRecordForm(TRecordForm *ACard)
{
    RegisterInstance(::RecordForm, ACard);
    ACard->SetActionList(VocoraActionList);
    ACard->SetSettings(Document->Settings());
    ACard->SetHelp(FHelp.get());
    ACard->SetNamesInUse([document = QPointer<TProjectDocument>(Document)] {
        return document ? CommandNames(*document->Commands()) : QStringList();
    });
    // The other commands for the warning that a take sounds like one of them; the command being
    // recorded again is no other.
    ACard->SetOtherTemplates([this] {
        TRecordForm::TOtherCommands others;
        others.threshold = Document->Settings()->GetMaxDistance();
        const TVoiceCommand *edited = ProjectViewForm && ProjectViewForm->EditVoice() ? ProjectViewForm->SelectedCommand() : nullptr;
        for (const auto &command : Document->Commands()->Commands()) {
            if (command.get() == edited)
                others.editedIndex = int(others.names.size());
            others.names.append(command->GetName());
            others.templates.append(command->GetVoicePattern());
        }
        return others;
    });
    ACard->SetSendSettings([settings = QPointer<TProjectSettings>(Document->Settings())] {
        if (settings)
            TfrmSettings::SendSettingsToBrik(*settings);
    });
}
