#include "views/unProjectViewForm.h"

#include "device/unBrikWaitForm.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "ui/unLook.h"
#include "views/unActionListItem.h"
#include "views/unProjectEdits.h"
#include "views/unPulseParametersForm.h"
#include "views/unSettingsForm.h"
#include "views/unUndoHistory.h"
#include "views/unVoiceCommandForm.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {
// The list button: clicking it widens the list and drops it down; closing shrinks it again.
// Its list, like a row's, is built when it first drops down.
class TTabListCombo : public TListCombo
{
public:
    explicit TTabListCombo(QWidget *AParent) : TListCombo(AParent, false) {}
    std::function<void()> OnButtonClick;
    std::function<void()> OnClosePopup;

    void DropDown()
    {
        MakeList();
        QComboBox::showPopup();
    }
    void showPopup() override
    {
        if (OnButtonClick)
            OnButtonClick();
        else
            DropDown();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (OnClosePopup)
            OnClosePopup();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TProjectViewForm::TProjectViewForm(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("ProjectViewForm"));
    FReadyCheck = [] { return TUsbWait::UsbWaitReady(); };

    ProjectViewLayout = new QWidget(this);
    ProjectViewLayout->setObjectName(QStringLiteral("ProjectViewLayout"));
    FLayoutAlive = ProjectViewLayout;
    ProjectViewLayout->setGeometry(0, 0, 404, 560);
    ContentPanel = new QFrame(ProjectViewLayout);
    ContentPanel->setObjectName(QStringLiteral("ContentPanel"));
    ContentPanel->setGeometry(ProjectViewLayout->rect());
    // The panel's sheet background fills the view, which always covers whatever lies beneath
    // it in the window (the start screen): that need not be painted first.
    ProjectViewLayout->setAttribute(Qt::WA_OpaquePaintEvent);

    VoiceCommandTabCtrl = new TVoiceCommandTabCtrl(ContentPanel);
    VoiceCommandTabCtrl->setGeometry(ContentPanel->rect());
    VoiceCommandTabCtrl->SetCaptionMargin(TabTextMargin);
    connect(VoiceCommandTabCtrl, &TVoiceCommandTabCtrl::Wheel, this, &TProjectViewForm::VoiceCommandTabCtrlMouseWheel);
    connect(VoiceCommandTabCtrl, &TVoiceCommandTabCtrl::MouseDown, this, &TProjectViewForm::TabMouseDown);

    AddVoiceCmdButton = new QPushButton(ContentPanel);
    AddVoiceCmdButton->setObjectName(QStringLiteral("AddVoiceCmdButton"));
    AddVoiceCmdButton->setGeometry(5, 2, 35, 24);
    AddVoiceCmdButton->setText(QStringLiteral("+"));
    AddVoiceCmdButton->setFocusPolicy(Qt::TabFocus);

    auto *combo = new TTabListCombo(ContentPanel);
    TabListCombo = combo;
    TabListCombo->setObjectName(QStringLiteral("TabListCombo"));
    TabListCombo->setGeometry(376, 2, 22, 24);
    TabListCombo->setMaxVisibleItems(15);
    TabListCombo->setFocusPolicy(Qt::TabFocus);
    TabListCombo->setProperty("tabListButton", true);
    combo->OnButtonClick = [this] { TabListButtonClick(); };
    combo->OnClosePopup = [this] { TabListComboClosePopup(); };
    connect(TabListCombo, &QComboBox::activated, this, &TProjectViewForm::TabListComboChange);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TProjectViewForm::Timer1Timer);
    InitKeys();
    // A list of its own until the program hands it the project's.
    SetCommandList(new TCommandList(this));
}

TVoiceCommandForm *TProjectViewForm::Page() const
{
    if (!FPage)
        const_cast<TProjectViewForm *>(this)->CreatePage();
    return FPage;
}

void TProjectViewForm::EnsureLook()
{
    // The view takes the dark look's sheet when the first command needs it rather than at
    // start: until then the start screen shows, and a sheet costs each control it styles. Its
    // tabs measure their captions in the sheet's type, so nothing of it is made before this.
    if (FLookSet)
        return;
    FLookSet = true;
    // What follows measures texts: at start, the fonts the start reads ahead are waited for.
    TFontListPreload::BeforeFirstText();
    // In its place first: a move restyles everything under a sheet, which parses it again.
    if (FMainFormContainer && ProjectViewLayout->parentWidget() != FMainFormContainer)
        ProjectViewLayout->setParent(FMainFormContainer);
    ApplyVocoraStyle(ProjectViewLayout, TSheet::View);
}

void TProjectViewForm::CreatePage()
{
    EnsureLook();
    // Made where it shows, in the strip's body, and never moved: moving a page into a window
    // under the application's style sheet restyles each of its controls.
    FPage = new TVoiceCommandForm(VoiceCommandTabCtrl->Body());
    FPage->resize(FPage->VoiceCommandLayout->size());
    FPage->show();
    connect(FPage, &TVoiceCommandForm::DescriptionEditedFrom, this, &TProjectViewForm::DescriptionEditedFrom);
    connect(FPage, &TVoiceCommandForm::DescriptionEdited, this, &TProjectViewForm::DescriptionEditChangeTracking);
    connect(FPage, &TVoiceCommandForm::ActionEdited, this, &TProjectViewForm::ActionEdited);
    for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
        connect(FPage->Row(i), &TActionListItem::TimingSaved, this,
                [this, i](const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter) {
                    TimingSaved(i, ABefore, AAfter);
                });
    UpdateListBoxItems(FPage);
    connect(FPage, &TVoiceCommandForm::PlayClicked, this, &TProjectViewForm::PagePlayButtonClick);
    FPage->SetHintForm(FHint);
    if (FPulseForm)
        FPage->SetPulseForm(FPulseForm);
    if (FPulseSource)
        FPage->SetPulseFormSource(FPulseSource);
    FPage->BindCommands(FEditAction, FRemoveAction);
    if (FHistory)
        FHistory->RouteFieldUndo(FPage->DescriptionEdit);
    UpdatePinAliases();
}

void TProjectViewForm::BindPageCommands(QAction *AEdit, QAction *ARemove)
{
    FEditAction = AEdit;
    FRemoveAction = ARemove;
    if (FPage)
        FPage->BindCommands(AEdit, ARemove);
}

TProjectViewForm::~TProjectViewForm()
{
    // The application-wide key filter reads this view: it goes first, before the controls it
    // watches are torn down.
    delete FKeys;
    FKeys = nullptr;
    Timer1->stop();
    if (FSoundThread)
        FSoundThread->Stop();
    FSoundThread.reset();
    if (FSettingsPage)
        FSettingsPage->RemoveObserver(this);
    // The page goes with the view, out of the strip's body, which may lie in the window's
    // content area (and is gone with it, should that area have gone first).
    if (FLayoutAlive) {
        delete FPage;
        if (ProjectViewLayout->parent() != this)
            delete ProjectViewLayout;
    }
    FPage = nullptr;
}

void TProjectViewForm::SetMainFormContainters(QWidget *AContnentLayout, QWidget *APlayDisableLayout)
{
    FMainFormContainer = AContnentLayout;
    FPlayDisableLayout = APlayDisableLayout;
    DetachView();
}

void TProjectViewForm::SetHintForm(THintForm *AHint)
{
    FHint = AHint;
    if (FPage)
        FPage->SetHintForm(AHint);
    if (AHint) {
        AHint->AttachHint(AddVoiceCmdButton, QStringLiteral("Add voice command (Ctrl + Ins)"));
        AHint->AttachHint(TabListCombo, QStringLiteral("List all voice commands"));
    }
}

void TProjectViewForm::BindAddCommand(QAction *AAdd)
{
    if (AAdd)
        connect(AddVoiceCmdButton, &QPushButton::clicked, AAdd, &QAction::trigger);
}

void TProjectViewForm::SetCommandList(TCommandList *AList)
{
    if (!AList || AList == FList)
        return;
    if (FList) {
        disconnect(FList, nullptr, this, nullptr);
        if (FList->parent() == this)
            FList->deleteLater();
    }
    FList = AList;
    connect(FList, &TCommandList::Inserted, this, &TProjectViewForm::CommandInserted);
    connect(FList, &TCommandList::Removed, this, &TProjectViewForm::CommandRemoved);
    connect(FList, &TCommandList::Moved, this, &TProjectViewForm::CommandMoved);
    connect(FList, &TCommandList::Changed, this, &TProjectViewForm::CommandChanged);
    connect(FList, &TCommandList::WasReset, this, &TProjectViewForm::CommandsReset);
    connect(FList, &TCommandList::IndexesChanged, this, &TProjectViewForm::UpdateVoiceCommandForm);
    TabListCombo->setModel(FList);
    CommandsReset();
}

TVoiceCommand *TProjectViewForm::GetVoiceCommand(int indx) const
{
    return FList->At(indx);
}

int TProjectViewForm::AddVoiceCommand(std::unique_ptr<TVoiceCommand> cmd)
{
    FList->Insert(FList->Count(), std::move(cmd));
    return FList->Count() - 1;
}

TVoiceCommand *TProjectViewForm::SelectedCommand() const
{
    return GetVoiceCommand(VoiceCommandTabCtrl->TabIndex());
}

void TProjectViewForm::HideHint()
{
    if (FHint)
        FHint->hide();
}

void TProjectViewForm::PlaceView()
{
    if (!FMainFormContainer)
        return;
    EnsureLook();
    if (ProjectViewLayout->parentWidget() != FMainFormContainer)
        ProjectViewLayout->setParent(FMainFormContainer);
    ProjectViewLayout->setGeometry(FMainFormContainer->rect());
    ContentPanel->setGeometry(ProjectViewLayout->rect());
    VoiceCommandTabCtrl->setGeometry(ContentPanel->rect());
    ProjectViewLayout->show();
}

void TProjectViewForm::DetachView()
{
    // Hidden where it is: in the content area once placed there (a move restyles everything
    // under its sheet), else the view's own child, so that it is never shown on its own.
    ProjectViewLayout->hide();
}

bool TProjectViewForm::IsViewPlaced() const
{
    return FMainFormContainer && ProjectViewLayout->parentWidget() == FMainFormContainer
           && !ProjectViewLayout->isHidden();
}

void TProjectViewForm::ShowRecordForm()
{
    HideHint();
    // The card records and plays: the page's sound must not run on under it.
    CancelPlayback();
    if (!FRecorder) {
        FEditVoice = false;
        return;
    }
    const int result = FRecorder->Exec();
    if (result == 1) {
        if (FEditVoice) {
            if (TVoiceCommand *cmd = SelectedCommand())
                PushStep(new TRerecordStep(FList, cmd,
                                           {FRecorder->CmdName(), FRecorder->PCMData(), FRecorder->VoicePattern(),
                                            FRecorder->GetLength()}));
        } else {
            AddNewTab(FRecorder->CmdName());
        }
        ProjectViewLayout->raise();
    }
    FEditVoice = false;
}

bool TProjectViewForm::EditVoiceCmd()
{
    HideHint();
    TVoiceCommand *cmd = SelectedCommand();
    if (!cmd || !FRecorder)
        return false;
    if (FReadyCheck && !FReadyCheck())
        return false;
    FEditVoice = true;
    FRecorder->SetTitle(QStringLiteral("Edit Voice Command"));
    FRecorder->SetCmdName(VoiceCommandTabCtrl->ActiveTab()->text());
    FRecorder->SetPCMData(cmd->GetPCMData());
    FRecorder->SetVoicePattern(cmd->GetVoicePattern());
    FRecorder->SetIsRecorded(true);
    ShowRecordForm();
    return FRecorder->Result() == 8 && FRecorder->OpenSettings();
}

int TProjectViewForm::AddNewTab(const QString &ATabName)
{
    const int index = FList->Count();
    auto cmd = std::make_unique<TVoiceCommand>();
    cmd->SetVIndex(index);
    cmd->SetName(ATabName);
    if (FRecorder) {
        cmd->SetPCMData(FRecorder->PCMData());
        cmd->SetVoicePattern(FRecorder->VoicePattern());
        cmd->SetLength(FRecorder->GetLength());
    }
    TVoiceCommandList added;
    added.push_back(std::move(cmd));
    PushStep(new TAddCommandsStep(QStringLiteral("Add command %1").arg(ATabName), FList, index, std::move(added)));
    return index;
}

int TProjectViewForm::FittedTabWidth(const QString &ACaption) const
{
    return VoiceCommandTabCtrl->CaptionWidth(ACaption, TabTextMargin);
}

void TProjectViewForm::SetFocusToTab(int index)
{
    TVoiceCommandTabCtrl *ctrl = VoiceCommandTabCtrl;
    if (index < 0 || index >= ctrl->TabCount())
        return;
    // The page lies in the strip's body, which shows with a selected tab. Selected once, not
    // deselected first: hiding the body for a moment would hide and show the whole page.
    Page();
    ctrl->SetTabIndex(index);
    UpdateTabOrder();

    if (ctrl->IsTabShown(index)) {
        const TVoiceCommandTab *target = ctrl->Tab(index);
        if (target->x() >= TabWindowLeft && target->x() + target->width() <= TabWindowRight)
            return;
    }

    // Only the tabs that fit the window around the selected one are shown (and so made).
    ctrl->ShowTab(index, true);
    ctrl->SetTabMargin(index, 0);
    int width = ctrl->TabWidth(index);

    int first = 0;
    for (int i = index - 1; i >= 0; --i) {
        width += ctrl->TabWidth(i);
        if (width > TabWindowWidth) {
            width -= ctrl->TabWidth(i);
            first = i + 1;
            break;
        }
        ctrl->ShowTab(i, true);
        ctrl->SetTabMargin(i, 0);
    }
    ctrl->SetTabMargin(first, TabWindowLeft);
    for (int i = 0; i < first; ++i) {
        ctrl->ShowTab(i, false);
        ctrl->SetTabMargin(i, 0);
    }

    int last = ctrl->TabCount() - 1;
    for (int i = index + 1; i < ctrl->TabCount(); ++i) {
        width += ctrl->TabWidth(i);
        if (width > TabWindowWidth) {
            last = i - 1;
            break;
        }
        ctrl->ShowTab(i, true);
        ctrl->SetTabMargin(i, 0);
    }
    for (int i = last + 1; i < ctrl->TabCount(); ++i) {
        ctrl->ShowTab(i, false);
        ctrl->SetTabMargin(i, 0);
    }

    // Lays the strip out again and gives the keyboard to the tab, now shown, if a tab had it.
    ctrl->SetTabIndex(index);
}

void TProjectViewForm::UpdateVoiceCommandForm()
{
    // The page fills itself from the command without announcing it as an edit; with no
    // command there is nothing to show, and no page need be built for it.
    TVoiceCommand *selected = SelectedCommand();
    if (FPage || selected)
        Page()->ShowCommand(selected);
}

void TProjectViewForm::UpdatePinAliases()
{
    const ISettingsValues *settings = FSettings ? static_cast<const ISettingsValues *>(FSettings.data()) : FSettingsPage.data();
    if (!settings || !FPage)
        return;
    for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
        FPage->SetAlias(settings->GetPinAlias(i), i);
}

void TProjectViewForm::UpdateListBoxItems(TVoiceCommandForm *AList)
{
    if (!AList)
        return;
    connect(AList, &TVoiceCommandForm::ActionChosen, this, &TProjectViewForm::ActionComboChange, Qt::UniqueConnection);
    for (int i = 0; i < TVoiceCommandForm::RowCount; ++i) {
        TActionListItem *row = AList->Row(i);
        row->Action()->installEventFilter(this);
        row->RegisterObserver(this);
    }
}

void TProjectViewForm::RemoveTab(TVoiceCommandTab *ATab)
{
    const int position = VoiceCommandTabCtrl->IndexOf(ATab);
    if (!FList->At(position))
        return;
    PushStep(new TRemoveCommandStep(FList, position));
}

void TProjectViewForm::MoveCommand(int AFrom, int ATo)
{
    if (AFrom == ATo || !FList->At(AFrom) || !FList->At(ATo))
        return;
    PushStep(new TMoveCommandStep(FList, AFrom, ATo));
}

void TProjectViewForm::ReleasePage(bool AClear)
{
    if (FSoundThread)
        StopPlayback();
    // The page stays in the strip's body, which outlives the tabs.
    if (FPage && AClear)
        FPage->ShowCommand(nullptr);
    else if (FPage)
        FPage->ReleaseCommand();
}

void TProjectViewForm::CommandRemoved(int APos)
{
    if (APos < 0 || APos >= VoiceCommandTabCtrl->TabCount())
        return;
    ReleasePage();
    VoiceCommandTabCtrl->RemoveTab(APos);
    const int count = VoiceCommandTabCtrl->TabCount();
    if (count == 0) {
        DetachView();
    } else {
        SetFocusToTab(std::min(APos, count - 1));
        // Tabs scrolled out of the window to make room for the one taken out may fit again.
        FillTabWindow();
        UpdateVoiceCommandForm();
    }
    NotifyObservers();
}

void TProjectViewForm::CommandInserted(int APos)
{
    TVoiceCommand *command = FList->At(APos);
    if (!command)
        return;
    if (FSoundThread)
        StopPlayback();
    EnsureLook();
    VoiceCommandTabCtrl->InsertTab(APos, command->GetName(), FittedTabWidth(command->GetName()));
    PlaceView();
    ScrollToTab(APos);
    UpdateVoiceCommandForm();
    ProjectViewLayout->raise();
    NotifyObservers();
}

void TProjectViewForm::CommandMoved(int AFrom, int ATo)
{
    if (AFrom < 0 || AFrom >= VoiceCommandTabCtrl->TabCount() || !FList->At(ATo))
        return;
    // The very tab goes along: it keeps the keyboard, and a drag may be letting go of it.
    VoiceCommandTabCtrl->MoveTab(AFrom, ATo);
    ScrollToTab(ATo);
    UpdateVoiceCommandForm();
    NotifyObservers();
}

void TProjectViewForm::CommandChanged(int APos)
{
    TVoiceCommand *command = FList->At(APos);
    if (APos >= VoiceCommandTabCtrl->TabCount() || !command)
        return;
    if (VoiceCommandTabCtrl->Caption(APos) != command->GetName())
        VoiceCommandTabCtrl->SetCaption(APos, command->GetName(), FittedTabWidth(command->GetName()));
    // A change of another command (an undo) brings it into view.
    if (APos != VoiceCommandTabCtrl->TabIndex())
        SetFocusToTab(APos);
    UpdateVoiceCommandForm();
    NotifyObservers();
}

void TProjectViewForm::CommandsReset()
{
    // Another project's commands: the page is filled once, with the command it shows next.
    ReleasePage(FList->IsEmpty());
    VoiceCommandTabCtrl->Clear();
    if (FList->IsEmpty()) {
        DetachView();
        return;
    }
    PlaceView();
    // Measured when needed: only the tabs around the shown one are.
    for (int i = 0; i < FList->Count(); ++i)
        VoiceCommandTabCtrl->InsertTab(i, FList->At(i)->GetName(), -1);
    VoiceCommandTabCtrl->SetTabMargin(0, TabWindowLeft);
    // An opened project shows its last command.
    SetFocusToTab(FList->Count() - 1);
    UpdateVoiceCommandForm();
}

void TProjectViewForm::FillTabWindow()
{
    TVoiceCommandTabCtrl *ctrl = VoiceCommandTabCtrl;
    int first = -1;
    int last = -1;
    int width = 0;
    for (int i = 0; i < ctrl->TabCount(); ++i)
        if (ctrl->IsTabShown(i)) {
            if (first < 0)
                first = i;
            last = i;
            width += ctrl->TabWidth(i);
        }
    if (first < 0)
        return;
    while (first > 0 && width + ctrl->TabWidth(first - 1) <= TabWindowWidth) {
        ctrl->SetTabMargin(first, 0);
        --first;
        ctrl->ShowTab(first, true);
        width += ctrl->TabWidth(first);
    }
    ctrl->SetTabMargin(first, TabWindowLeft);
    while (last < ctrl->TabCount() - 1 && width + ctrl->TabWidth(last + 1) <= TabWindowWidth) {
        ++last;
        ctrl->SetTabMargin(last, 0);
        ctrl->ShowTab(last, true);
        width += ctrl->TabWidth(last);
    }
    ctrl->Relayout();
}

void TProjectViewForm::ScrollToTab(int AIndex)
{
    // Margins and visibility are worked out afresh: a tab put in anywhere shifts the others.
    // Hiding the tab with the keyboard passes it on: it comes back to the strip.
    const bool keyboard = VoiceCommandTabCtrl->HasKeyboard();
    for (int i = 0; i < VoiceCommandTabCtrl->TabCount(); ++i) {
        VoiceCommandTabCtrl->ShowTab(i, false);
        VoiceCommandTabCtrl->SetTabMargin(i, 0);
    }
    SetFocusToTab(AIndex);
    if (keyboard && VoiceCommandTabCtrl->ActiveTab())
        VoiceCommandTabCtrl->ActiveTab()->setFocus(Qt::OtherFocusReason);
}

void TProjectViewForm::ImportCommands(std::vector<TVoiceCommand> ACommands, const QString &AStepText)
{
    if (ACommands.empty())
        return;
    TVoiceCommandList added;
    for (TVoiceCommand &command : ACommands)
        added.push_back(std::make_unique<TVoiceCommand>(std::move(command)));
    PushStep(new TAddCommandsStep(AStepText, FList, FList->Count(), std::move(added)));
}

void TProjectViewForm::SetHistory(TUndoHistory *AHistory)
{
    FHistory = AHistory;
    if (AHistory && FPage)
        AHistory->RouteFieldUndo(FPage->DescriptionEdit);
}

void TProjectViewForm::PushStep(QUndoCommand *AStep)
{
    if (FHistory) {
        FHistory->Push(AStep);
    } else {
        AStep->redo();
        delete AStep;
    }
}

void TProjectViewForm::ActionEdited(int ARow, int ABefore, int AAfter)
{
    TVoiceCommand *cmd = FPage->Command();
    if (!cmd || ABefore == AAfter || ARow < 0 || ARow >= TVoiceCommandForm::RowCount)
        return;
    PushStep(new TSetActionStep(FList, cmd, ARow, ABefore, AAfter));
}

void TProjectViewForm::DescriptionEditedFrom(const QString &ABefore, const QString &AAfter)
{
    TVoiceCommand *cmd = FPage->Command();
    if (!cmd)
        return;
    PushStep(new TEditDescriptionStep(FList, cmd, ABefore, AAfter, FHistory ? FHistory->EditSession() : -1));
}

void TProjectViewForm::TimingSaved(int ARow, const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter)
{
    TVoiceCommand *cmd = FPage->Command();
    if (!cmd || ABefore == AAfter)
        return;
    PushStep(new TSetTimingStep(FList, cmd, ARow, ABefore, AAfter));
}

void TProjectViewForm::RemoveAllTabs()
{
    FList->Clear();
    // The history's steps point at the commands just gone.
    if (FHistory)
        FHistory->Clear();
}

void TProjectViewForm::SetSettingsPage(TfrmSettings *APage)
{
    if (FSettingsPage)
        FSettingsPage->RemoveObserver(this);
    FSettingsPage = APage;
    if (APage)
        APage->RegisterObserver(this);
    UpdatePinAliases();
}

void TProjectViewForm::SetSettings(TProjectSettings *ASettings)
{
    if (FSettings)
        disconnect(FSettings, nullptr, this, nullptr);
    FSettings = ASettings;
    if (ASettings)
        connect(ASettings, &TProjectSettings::Changed, this, &TProjectViewForm::UpdatePinAliases);
    UpdatePinAliases();
}

void TProjectViewForm::SetPulseForm(TPulseParamtersForm *ACard)
{
    FPulseForm = ACard;
    if (FPage)
        FPage->SetPulseForm(ACard);
}

void TProjectViewForm::SetPulseFormSource(std::function<TPulseParamtersForm *()> ASource)
{
    FPulseSource = std::move(ASource);
    if (FPage)
        FPage->SetPulseFormSource(FPulseSource);
}

void TProjectViewForm::NotifyObservers()
{
    FObserverList.NotifyAll(this);
}

void TProjectViewForm::Notify(QObject *Sender)
{
    if (Sender && Sender == FSettingsPage)
        UpdatePinAliases();
}

void TProjectViewForm::ChangeSelection(int ANewIndex)
{
    if (ANewIndex < 0 || ANewIndex >= VoiceCommandTabCtrl->TabCount())
        return;
    SetFocusToTab(ANewIndex);
    UpdateVoiceCommandForm();
}

void TProjectViewForm::TabMouseDown(TVoiceCommandTab *ATab)
{
    ChangeSelection(VoiceCommandTabCtrl->IndexOf(ATab));
}

void TProjectViewForm::TabListComboChange(int AIndex)
{
    ChangeSelection(AIndex);
}

void TProjectViewForm::VoiceCommandTabCtrlMouseWheel(int AWheelDelta)
{
    const int index = VoiceCommandTabCtrl->TabIndex();
    if (index < 0)
        return;
    if (AWheelDelta > 0 && index < VoiceCommandTabCtrl->TabCount() - 1)
        ChangeSelection(index + 1);
    else if (AWheelDelta < 0 && index > 0)
        ChangeSelection(index - 1);
}

void TProjectViewForm::TabListButtonClick()
{
    TabListCombo->setGeometry(256, 2, 142, TabListCombo->height());
    {
        const QSignalBlocker block(TabListCombo);
        TabListCombo->setCurrentIndex(VoiceCommandTabCtrl->TabIndex());
    }
    TabListCombo->raise();
    static_cast<TTabListCombo *>(TabListCombo)->DropDown();
}

void TProjectViewForm::TabListComboClosePopup()
{
    TabListCombo->setGeometry(380, 2, 18, TabListCombo->height());
}

void TProjectViewForm::DescriptionEditChangeTracking(const QString &)
{
    // The step taken on DescriptionEditedFrom has changed the command already.
}

void TProjectViewForm::ActionComboChange(int ARow)
{
    if (ARow < 0 || ARow >= TVoiceCommandForm::RowCount)
        return;
    TActionListItem *row = Page()->Row(ARow);
    row->SetComboButton(row->Action());
}

void TProjectViewForm::ActionComboMouseEnter(int ARow)
{
    TActionListItem *row = Page()->Row(ARow);
    row->ChangeTextColor(true);
    row->SetLit(true);
    // The row's own action: a hint must never show another row's or the dialog's timing.
    if (FHint && row->Action()->currentText() == QLatin1String("PULSE"))
        if (TVoiceAction *action = row->VoiceAction()) {
            const TVoiceActionTime &t = action->GetActTime();
            FHint->PrepareAndShow(row->Action(), QStringLiteral("T = %1 ms  D = %2 %  N = %3")
                                                     .arg(t.base)
                                                     .arg(t.duty)
                                                     .arg(t.nbase));
        }
}

void TProjectViewForm::ActionComboMouseLeave(int ARow)
{
    HideHint();
    TActionListItem *row = Page()->Row(ARow);
    row->ChangeTextColor(false);
    row->SetLit(false);
}

bool TProjectViewForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
    if (FPage && (type == QEvent::Enter || type == QEvent::Leave)) {
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i) {
            TActionListItem *row = FPage->Row(i);
            const bool enter = type == QEvent::Enter;
            if (AWatched == row->Action()) {
                enter ? ActionComboMouseEnter(i) : ActionComboMouseLeave(i);
                break;
            }
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}
