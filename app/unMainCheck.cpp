// The main window's side of "Check commands": the command (F6 and the menu bar's button), the
// card made the first time it opens (the start never shows it), and the card's re-recording,
// which goes the project view's way, as the page's edit button does.
#include "app/unMainForm.h"

#include "app/unMainPanels.h"
#include "ui/unActionList.h"
#include "ui/unHelp.h"
#include "views/unCheckCommandsForm.h"
#include "views/unProjectViewForm.h"

#include <QToolButton>

#include <utility>

void TdRVocoraMainForm::CreateCheckAction()
{
    actCheckCommands = VocoraActionList->AddAction(QStringLiteral("actCheckCommands"), QStringLiteral("Check commands"),
                                                   QKeySequence(Qt::Key_F6), [this] { actCheckCommandsExecute(); });
    actCheckCommands->setToolTip(QStringLiteral("Check which commands sound alike (F6)"));
    VocoraActionList->SetUpdateHandler(actCheckCommands, [this] { return IsProjectOpen(); });
    BindButton(MenuPanel->CheckButton, actCheckCommands);
}

TCheckCommandsForm *TdRVocoraMainForm::CheckCommandsCard()
{
    if (!FCheckCard) {
        FCheckCard = new TCheckCommandsForm(this);
        FCheckCard->SetActionList(VocoraActionList);
        FCheckCard->SetHelp(FHelp.get());
        FCheckCard->SetProject(Document->Commands(), Document->Settings());
        FCheckCard->SetRerecord([this](int APos) { RerecordFromCheck(APos); });
    }
    return FCheckCard;
}

void TdRVocoraMainForm::actCheckCommandsExecute()
{
    if (!IsProjectOpen())
        return;
    FCheckWantsSettings = false;
    CheckCommandsCard()->exec();
    // The recording card's "Settings." link, followed from a re-recording: the page comes in
    // now that the check card is gone.
    if (std::exchange(FCheckWantsSettings, false) && actShowSettings->isEnabled() && !IsSettingsShown())
        actShowSettingsExecute();
}

void TdRVocoraMainForm::RerecordFromCheck(int APos)
{
    if (!ProjectViewForm || APos < 0 || APos >= int(ProjectViewForm->GetVoiceCommandsList().size()))
        return;
    // The command is selected as a click on its tab would, then recorded again as the page's
    // edit button does: the recording card, and the re-recording as one step of the history.
    ProjectViewForm->TabListComboChange(APos);
    if (ProjectViewForm->EditVoiceCmd() && FCheckCard) {
        FCheckWantsSettings = true;
        FCheckCard->SetModalResult(mrClose);
    }
    VocoraActionList->UpdateActions();
}
