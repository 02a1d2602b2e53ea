#include "views/unSettingsForm.h"

#include "device/unBoardWordLength.h"
#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"
#include "device/unVocoraTypes.h"
#include "ui/unArt.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "ui/unLook.h"
#include "ui/unSwitch.h"
#include "model/unCommandList.h"
#include "ui/unCardAnimation.h"
#include "views/unProjectEdits.h"
#include "views/unUndoHistory.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

TfrmSettings *frmSettings = nullptr;

namespace {

constexpr int CaptionWidth = 170;
constexpr int ControlWidth = 190;
constexpr int GeneralTop = 14;
constexpr int GeneralRowHeight = 30;
constexpr int PinsTop = 240;
constexpr int PinRowsTop = PinsTop + 34;
constexpr int BoardX = 238;
constexpr QSize BoardSize(153, 338);

QLabel *Caption(QWidget *AParent, const QString &AText, const QString &AName = QString())
{
    auto *label = new QLabel(AText, AParent);
    if (!AName.isEmpty())
        label->setObjectName(AName);
    label->setProperty("settingsCaption", true);
    return label;
}

QComboBox *List(QWidget *AParent, const QString &AName, const QStringList &AItems)
{
    // Its own list view (put in when it first drops down), so that the style sheet reaches it.
    auto *list = new TListCombo(AParent);
    list->setObjectName(AName);
    list->addItems(AItems);
    list->setFixedWidth(ControlWidth);
    list->setProperty("settingsList", true);
    return list;
}

QString HintText(const char *AText)
{
    return QString::fromUtf8(AText).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

bool IsAsciiDigits(const QString &AText)
{
    if (AText.isEmpty())
        return false;
    for (const QChar c : AText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The decimal separator of the system, for the acceptance threshold's keyboard filter.
bool HasDecimalSeparator(const QString &AText)
{
    const QString system = QLocale().decimalPoint();
    return AText.contains(QLatin1Char('.')) || AText.contains(QLatin1Char(','))
           || (!system.isEmpty() && AText.contains(system));
}

} // namespace

int TfrmSettings::PinAnimationMs()
{
    // 0.2 s, and never longer than the cards' animations (which tests shorten).
    return qMin(200, TFormAnimation::DurationMs());
}

TfrmSettings::TfrmSettings(QWidget *AParent, TProjectSettings *ASettings)
    : QWidget(AParent), FSettings(ASettings ? ASettings : new TProjectSettings(this))
{
    setObjectName(QStringLiteral("frmSettings"));
    // The page carries the dark look's sheet: the window it lies in draws its own look.
    ApplyVocoraStyle(this);
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedSize(PageWidth, 613);
    frmSettings = this;
    CreateGeneralSettings();
    CreatePins();
    FBuilding = true;
    ShowSettings();
    FBuilding = false;
    // Values that change elsewhere (an undo, the serializer, the command line) show here too,
    // and every change reaches the observers.
    connect(FSettings, &TProjectSettings::Changed, this, &TfrmSettings::ShowSettings);
    connect(FSettings, &TProjectSettings::Changed, this, &TfrmSettings::NotifyObservers);
}

TfrmSettings::~TfrmSettings()
{
    // The controls die after this body; a field losing the focus on its way out must not run
    // a handler of a page that is already gone.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    if (frmSettings == this)
        frmSettings = nullptr;
}

void TfrmSettings::CreateGeneralSettings()
{
    GeneralTitleLabel = new QLabel(QStringLiteral("General Settings"), this);
    GeneralTitleLabel->setObjectName(QStringLiteral("GeneralTitleLabel"));
    GeneralTitleLabel->setProperty("settingsTitle", true);
    GeneralTitleLabel->setGeometry(12, GeneralTop, 300, 28);

    auto *grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("GeneralSettingsLayout"));
    grid->setGeometry(12, GeneralTop + 36, PageWidth - 24, 6 * GeneralRowHeight);
    auto *rows = new QGridLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(2);
    rows->setColumnMinimumWidth(0, CaptionWidth);

    Acceptance_threshold_edit = new QLineEdit(grid);
    Acceptance_threshold_edit->setObjectName(QStringLiteral("Acceptance_threshold_edit"));
    Acceptance_threshold_edit->setFixedWidth(ControlWidth);
    Voice_recording_interval_cmb =
        List(grid, QStringLiteral("Voice_recording_interval_cmb"), TProjectSettings::RecordingTimeoutItems());
    Buffer_size_lab = Caption(grid, QStringLiteral("Word length"), QStringLiteral("Buffer_size_lab"));
    Buffer_size_cmb = List(grid, QStringLiteral("Buffer_size_cmb"), TProjectSettings::WordLengthItems());
    Treshold_lab = Caption(grid, QStringLiteral("Noise level"), QStringLiteral("Treshold_lab"));
    Threshold_edit_cmb = List(grid, QStringLiteral("Threshold_edit_cmb"), TProjectSettings::NoiseLevelItems());
    Threshold_edit_cmb->setEditable(true);
    Threshold_edit_cmb->setInsertPolicy(QComboBox::NoInsert);
    Threshold_edit_cmb->setProperty("comboEdit", true);
    Notify_master_cmb = List(grid, QStringLiteral("Notify_master_cmb"), TProjectSettings::InterfaceItems());
    Data_rate_cmb = List(grid, QStringLiteral("Data_rate_cmb"), TProjectSettings::DataRateItems());

    const QList<QPair<QLabel *, QWidget *>> table{
        {Caption(grid, QStringLiteral("Acceptance threshold")), Acceptance_threshold_edit},
        {Caption(grid, QStringLiteral("Recording timeout")), Voice_recording_interval_cmb},
        {Buffer_size_lab, Buffer_size_cmb},
        {Treshold_lab, Threshold_edit_cmb},
        {Caption(grid, QStringLiteral("Notify master")), Notify_master_cmb},
        {Caption(grid, QStringLiteral("Data rate")), Data_rate_cmb},
    };
    for (int row = 0; row < table.size(); ++row) {
        // The caption names its control for a screen reader.
        table[row].first->setBuddy(table[row].second);
        rows->addWidget(table[row].first, row, 0);
        rows->addWidget(table[row].second, row, 1, Qt::AlignRight);
    }

    // Change handlers: they run on the program's changes as well as the user's.
    connect(Acceptance_threshold_edit, &QLineEdit::textEdited, this, [this](const QString &AText) {
        // The value is the page's at once (a save right after typing keeps it); the check runs
        // when the user is done with the field.
        Edit([&](TProjectSettings &ASettings) { ASettings.SetAcceptanceThresholdText(AText); });
    });
    connect(Acceptance_threshold_edit, &QLineEdit::editingFinished, this, [this] {
        // Typing has announced its change; leaving a field that holds a good value (focus
        // passing through, the window losing focus) is no edit of the project.
        const QString text = Acceptance_threshold_edit->text();
        if (TProjectSettings::IsDecimalNumber(text) && text == FSettings->AcceptanceThresholdText())
            return;
        Acceptance_threshold_editChange();
    });
    for (QComboBox *list : {Voice_recording_interval_cmb, Buffer_size_cmb, Data_rate_cmb})
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] { SettingsControlChange(list); });
    connect(Notify_master_cmb, &QComboBox::currentIndexChanged, this, &TfrmSettings::Notify_master_cmbChange);
    // Choosing an item puts its text into the field.
    connect(Threshold_edit_cmb, &QComboBox::currentIndexChanged, this, &TfrmSettings::Threshold_edit_cmbChange);
    connect(Threshold_edit_cmb->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &AText) {
        Edit([&](TProjectSettings &ASettings) { ASettings.SetThresholdString(AText); });
    });
    connect(Threshold_edit_cmb->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = Threshold_edit_cmb->currentText();
        const bool automatic = Threshold_edit_cmb->currentIndex() == 0 && text == TProjectSettings::NoiseLevelItems().first();
        if ((automatic || TProjectSettings::IsWholeNumber(text)) && text == FSettings->GetThresholdString())
            return;
        Threshold_edit_cmbChange();
    });

    // "Auto" at creation: no caret, no typing.
    Threshold_edit_cmb->lineEdit()->setReadOnly(true);
    // Keyboard filters, and the noise level's list opening on a click. The user's keys reach
    // the noise level through the list (its field passes the focus to it), so the filter
    // watches both.
    Acceptance_threshold_edit->installEventFilter(this);
    Threshold_edit_cmb->installEventFilter(this);
    Threshold_edit_cmb->lineEdit()->installEventFilter(this);
}

void TfrmSettings::CreatePins()
{
    Pin_aliases_lab = new QLabel(QStringLiteral("Pin Aliases"), this);
    Pin_aliases_lab->setObjectName(QStringLiteral("Pin_aliases_lab"));
    Pin_aliases_lab->setProperty("settingsTitle", true);
    Pin_aliases_lab->setGeometry(12, PinsTop, 200, 28);

    Button1 = new QToolButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setIcon(TArt::Icon(QStringLiteral(":/icons/pins.svg"), QSize(18, 18)));
    Button1->setIconSize(QSize(18, 18));
    Button1->setFixedSize(32, 28);
    // Reached with Tab like the pin rows below it; Space switches the rows.
    Button1->setFocusPolicy(Qt::TabFocus);
    Button1->setAccessibleName(QStringLiteral("Set initial pin states"));
    Button1->move(BoardX - 32 - 8, PinsTop);
    Button1->installEventFilter(this);
    connect(Button1, &QToolButton::clicked, this, &TfrmSettings::Button1Click);

    for (int i = 0; i < cPinCount; ++i) {
        auto *label = new QLabel(QStringLiteral("IO%1").arg(i + 1), this);
        label->setObjectName(QStringLiteral("PinLabel%1").arg(i + 1));
        label->setProperty("settingsCaption", true);
        label->setGeometry(24, PinRowsTop + i * PinRowHeight, 56, PinRowHeight - 4);
    }
    const int height = cPinCount * PinRowHeight;
    PinEditLayout = new QWidget(this);
    PinEditLayout->setObjectName(QStringLiteral("PinEditLayout"));
    PinEditLayout->setGeometry(PinFieldsX, PinRowsTop, 140, height);
    PinButtons_Layout = new QWidget(this);
    PinButtons_Layout->setObjectName(QStringLiteral("PinButtons_Layout"));
    PinButtons_Layout->setGeometry(PinHiddenX, PinRowsTop, 140, height);
    for (int i = 0; i < cPinCount; ++i) {
        auto *edit = new QLineEdit(PinEditLayout);
        edit->setObjectName(i < 10 ? QStringLiteral("GP%1_Edit").arg(i) : QStringLiteral("GPIO%1Edit").arg(i));
        edit->setGeometry(0, i * PinRowHeight, 140, PinRowHeight - 4);
        edit->setAccessibleName(QStringLiteral("IO%1 alias").arg(i + 1));
        connect(edit, &QLineEdit::textChanged, this, [this, i](const QString &AText) {
            Edit([&](TProjectSettings &ASettings) { ASettings.SetPinAlias(i, AText); });
        });
        FAliases[size_t(i)] = edit;
        auto *state = new TSwitch(PinButtons_Layout);
        state->setObjectName(QStringLiteral("Pin%1_Switch").arg(i));
        state->move(0, i * PinRowHeight + 2);
        state->setAccessibleName(QStringLiteral("IO%1 initial state").arg(i + 1));
        connect(state, &TSwitch::toggled, this, [this, i] { SwitchClick(i); });
        FPinStates[size_t(i)] = state;
    }
    // The switches wait out of sight until the toggle button calls them.
    auto *fade = new QGraphicsOpacityEffect(PinButtons_Layout);
    fade->setOpacity(0.0);
    PinButtons_Layout->setGraphicsEffect(fade);
    PinButtons_Layout->setEnabled(false);

    BoardImageA = new QLabel(this);
    BoardImageA->setObjectName(QStringLiteral("BoardImageA"));
    // Its pin pads level with the pin rows.
    BoardImageA->setGeometry(QRect(QPoint(BoardX, PinRowsTop - 5), BoardSize));
    BoardImageB = new QLabel(this);
    BoardImageB->setObjectName(QStringLiteral("BoardImageB"));
    BoardImageB->setGeometry(BoardImageA->geometry());
    BoardImageB->hide();
}

void TfrmSettings::SetLayouts(QWidget *AContentLayout, QWidget *ASettingsLayout)
{
    FContentLayout = AContentLayout;
    FSettingsLayout = ASettingsLayout;
    if (ASettingsLayout) {
        // Built in its place already, the page is not styled a second time by a move.
        if (parentWidget() != ASettingsLayout)
            setParent(ASettingsLayout);
        move(0, 0);
        show();
        // Out of sight beside the window: out of the keyboard's reach too until it slides in.
        ASettingsLayout->hide();
    }
}

void TfrmSettings::SetHintForm(THintForm *AHint)
{
    FHint = AHint;
    if (!AHint)
        return;
    AHint->AttachHint(Acceptance_threshold_edit, HintText("Acceptance threshold for voice \r\nrecognition. Default 15.00."));
    AHint->AttachHint(Voice_recording_interval_cmb, HintText("How long to listen for voice\r\ncommand in record mode."));
    AHint->AttachHint(Buffer_size_cmb, HintText("Length of the voice command\r\nbeing recorded in seconds."));
    AHint->AttachHint(Threshold_edit_cmb,
                      HintText("Minimal sound volume level\r\nthat can trigger a voice command\r\nrecognition."));
    AHint->AttachHint(Notify_master_cmb, HintText("Send voice command index\r\n via chosen interface."));
    AHint->AttachHint(Data_rate_cmb, HintText("Data rate for UART"));
    if (IsWordLengthLocked())
        ForbidSettingsChange();
}

void TfrmSettings::ShowSettings()
{
    // Only what differs is set, so that each control's change handler runs once per change.
    if (Acceptance_threshold_edit->text() != FSettings->AcceptanceThresholdText()) {
        Acceptance_threshold_edit->setText(FSettings->AcceptanceThresholdText());
        Acceptance_threshold_editChange();
    }
    const auto select = [](QComboBox *AList, int AIndex) {
        if (AList->currentIndex() != AIndex)
            AList->setCurrentIndex(AIndex);
    };
    select(Voice_recording_interval_cmb, FSettings->RecordingTimeoutIndex());
    select(Buffer_size_cmb, FSettings->WordLengthIndex());
    select(Notify_master_cmb, FSettings->InterfaceIndex());
    select(Data_rate_cmb, FSettings->DataRateIndex());
    if (Threshold_edit_cmb->currentText() != FSettings->GetThresholdString()) {
        const int item = FSettings->NoiseLevelIndex();
        if (item >= 0 && Threshold_edit_cmb->currentIndex() != item)
            Threshold_edit_cmb->setCurrentIndex(item);
        else {
            if (item < 0 && Threshold_edit_cmb->currentIndex() >= 0) {
                const QSignalBlocker quiet(Threshold_edit_cmb);
                Threshold_edit_cmb->setCurrentIndex(-1);
            }
            Threshold_edit_cmb->setEditText(FSettings->GetThresholdString());
            Threshold_edit_cmbChange();
        }
    }
    for (int i = 0; i < cPinCount; ++i) {
        if (FAliases[size_t(i)]->text() != FSettings->GetPinAlias(i))
            FAliases[size_t(i)]->setText(FSettings->GetPinAlias(i));
        if (FPinStates[size_t(i)]->isChecked() != FSettings->GetPinOn(i))
            FPinStates[size_t(i)]->setChecked(FSettings->GetPinOn(i));
    }
}

void TfrmSettings::LockWordLengthWhileCommandsIn(TCommandList *AList)
{
    const auto follow = [this](int ACount) { ACount > 0 ? ForbidSettingsChange() : AllowSettingsChange(); };
    connect(AList, &TCommandList::CountChanged, this, follow);
    follow(AList->Count());
}

void TfrmSettings::SetHistory(TUndoHistory *AHistory)
{
    FHistory = AHistory;
    if (!AHistory)
        return;
    AHistory->RouteFieldUndo(Acceptance_threshold_edit);
    AHistory->RouteFieldUndo(Threshold_edit_cmb->lineEdit());
    for (QLineEdit *alias : FAliases)
        AHistory->RouteFieldUndo(alias);
}

void TfrmSettings::NotifyObservers()
{
    FObserverList.NotifyAll(this);
}

void TfrmSettings::Edit(const std::function<void(TProjectSettings &)> &AChange)
{
    // The change is worked out on a copy and made by the history's step, so that undoing it
    // and making it go the same way. A control that merely shows the settings changes nothing.
    const TSettingsSnapshot before = TSettingsSnapshot::Of(*FSettings);
    TProjectSettings changed;
    before.ApplyTo(changed);
    AChange(changed);
    const TSettingsSnapshot after = TSettingsSnapshot::Of(changed);
    if (after == before)
        return;
    if (FHistory)
        FHistory->Push(new TSettingsStep(FSettings, before, after, FHistory->EditSession()));
    else
        after.ApplyTo(*FSettings);
}

void TfrmSettings::CheckWordLength()
{
    const int index = Buffer_size_cmb->currentIndex();
    if (index >= 0 && !ValidateWordLength(index))
        Buffer_size_cmb->setCurrentIndex(0); // the change handler makes it a step, for "1 s"
}

QLineEdit *TfrmSettings::GetAlias(int APinIndex) const
{
    return APinIndex >= 0 && APinIndex < cPinCount ? FAliases[size_t(APinIndex)] : nullptr;
}

QString TfrmSettings::GetPinAlias(int APinIndex) const
{
    return FSettings->GetPinAlias(APinIndex);
}

TSwitch *TfrmSettings::GetPinState(int APinIndex) const
{
    return APinIndex >= 0 && APinIndex < cPinCount ? FPinStates[size_t(APinIndex)] : nullptr;
}

void TfrmSettings::SetWordLength(int32_t val)
{
    FSettings->SetWordLength(val);
}

void TfrmSettings::SetTTW(int32_t val)
{
    FSettings->SetTTW(val);
}

void TfrmSettings::SetMaxDistance(float val)
{
    FSettings->SetMaxDistance(val);
}

void TfrmSettings::SetThresholdString(const QString &val)
{
    FSettings->SetThresholdString(val);
}

void TfrmSettings::SetCommIntf(const QString &intf)
{
    FSettings->SetCommIntf(intf);
}

void TfrmSettings::SetDataRate(int32_t val)
{
    FSettings->SetDataRate(val);
}

void TfrmSettings::SetPinAlias(int APinIndex, const QString &AAlias)
{
    FSettings->SetPinAlias(APinIndex, AAlias);
}

void TfrmSettings::SetPinOn(int APinIndex, bool AOn)
{
    FSettings->SetPinOn(APinIndex, AOn);
}

void TfrmSettings::SetDefaultAliases()
{
    for (int i = 0; i < cPinCount; ++i)
        FSettings->SetPinAlias(i, QStringLiteral("IO%1").arg(i + 1));
}

void TfrmSettings::SettingsControlChange(QObject *Sender)
{
    if (Sender == Voice_recording_interval_cmb) {
        const int index = Voice_recording_interval_cmb->currentIndex();
        Edit([&](TProjectSettings &ASettings) { ASettings.SetRecordingTimeoutIndex(index); });
    } else if (Sender == Data_rate_cmb) {
        const int index = Data_rate_cmb->currentIndex();
        Edit([&](TProjectSettings &ASettings) { ASettings.SetDataRateIndex(index); });
    } else if (Sender == Buffer_size_cmb) {
        const int index = Buffer_size_cmb->currentIndex();
        if (index >= 0 && !FBuilding && !ValidateWordLength(index)) {
            Buffer_size_cmb->setCurrentIndex(0); // runs this handler again, for "1 s"
            return;
        }
        Edit([&](TProjectSettings &ASettings) { ASettings.SetWordLengthIndex(index); });
    }
}

void TfrmSettings::Notify_master_cmbChange()
{
    // USB reports need no data rate; its value is still kept, sent and saved.
    Data_rate_cmb->setEnabled(Notify_master_cmb->currentText() != QLatin1String("USB"));
    const int index = Notify_master_cmb->currentIndex();
    Edit([&](TProjectSettings &ASettings) { ASettings.SetInterfaceIndex(index); });
}

void TfrmSettings::SwitchClick(int APinIndex)
{
    const bool on = FPinStates[size_t(APinIndex)]->isChecked();
    Edit([&](TProjectSettings &ASettings) { ASettings.SetPinOn(APinIndex, on); });
}

void TfrmSettings::Acceptance_threshold_editChange()
{
    if (!TProjectSettings::IsDecimalNumber(Acceptance_threshold_edit->text())) {
        Acceptance_threshold_edit->setFocus();
        Acceptance_threshold_edit->setText(QStringLiteral("15"));
    }
    const QString text = Acceptance_threshold_edit->text();
    Edit([&](TProjectSettings &ASettings) { ASettings.SetAcceptanceThresholdText(text); });
}

void TfrmSettings::Threshold_edit_cmbChange()
{
    QLineEdit *field = Threshold_edit_cmb->lineEdit();
    const bool automatic = Threshold_edit_cmb->currentIndex() == 0
                           && Threshold_edit_cmb->currentText() == TProjectSettings::NoiseLevelItems().first();
    // "Auto" takes no typing: no caret while it is chosen.
    field->setReadOnly(automatic);
    if (automatic) {
        Edit([](TProjectSettings &ASettings) { ASettings.SetThresholdString(TProjectSettings::NoiseLevelItems().first()); });
        return;
    }
    QString text = Threshold_edit_cmb->currentText();
    if (Threshold_edit_cmb->currentIndex() == 1 && text.contains(QLatin1String("Custom...")))
        text = QStringLiteral("50");
    if (!TProjectSettings::IsWholeNumber(text))
        text = QStringLiteral("50");
    if (text != Threshold_edit_cmb->currentText()) {
        const QSignalBlocker quiet(Threshold_edit_cmb);
        Threshold_edit_cmb->setCurrentIndex(-1);
        Threshold_edit_cmb->setEditText(text);
    }
    // The choice is taken as mended ("Custom..." becomes "50").
    Edit([&](TProjectSettings &ASettings) { ASettings.SetThresholdString(text); });
}

bool TfrmSettings::Acceptance_threshold_editKeyDown(QKeyEvent *AKey)
{
    if (AKey->key() == Qt::Key_Return || AKey->key() == Qt::Key_Enter) {
        Voice_recording_interval_cmb->setFocus();
        return true;
    }
    const QString typed = AKey->text();
    if (typed.isEmpty() || !typed.front().isPrint())
        return false; // editing keys pass
    if (typed.front().isDigit() && typed.front().unicode() < 128)
        return false;
    if (typed == QLatin1String(".") && !HasDecimalSeparator(Acceptance_threshold_edit->text()))
        return false;
    return true; // dropped
}

bool TfrmSettings::Threshold_edit_cmbKeyDown(QKeyEvent *AKey)
{
    const bool automatic = Threshold_edit_cmb->currentIndex() == 0;
    // A paste is typing too: only digits come in, and nothing while "Auto" is chosen.
    if (AKey->matches(QKeySequence::Paste)) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return automatic || !clipboard || !IsAsciiDigits(clipboard->text());
    }
    const QString typed = AKey->text();
    if (typed.isEmpty() || !typed.front().isPrint())
        return false;
    if (automatic)
        return true; // "Auto" takes no typing
    return !IsAsciiDigits(typed);
}

bool TfrmSettings::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (AWatched == Acceptance_threshold_edit)
            return Acceptance_threshold_editKeyDown(key);
        if (AWatched == Threshold_edit_cmb || AWatched == Threshold_edit_cmb->lineEdit())
            return Threshold_edit_cmbKeyDown(key);
    } else if (AEvent->type() == QEvent::MouseButtonRelease && AWatched == Threshold_edit_cmb->lineEdit()) {
        // A click anywhere on the noise level opens its list.
        if (!Threshold_edit_cmb->view()->isVisible())
            Threshold_edit_cmb->showPopup();
    } else if (AWatched == Button1 && FHint) {
        if (AEvent->type() == QEvent::Enter)
            FHint->PrepareAndShow(Button1, TControlUtils::GetTag(Button1) == 1 ? QStringLiteral("Set pin aliases")
                                                                              : QStringLiteral("Set initial pin states"));
        else if (AEvent->type() == QEvent::Leave)
            FHint->hide();
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmSettings::Button1Click()
{
    const bool pressing = TControlUtils::GetTag(Button1) == 0;
    TButtonUtils::SetButtonPressedState(Button1, pressing, pressing ? 1 : 0);
    const QString next = pressing ? QStringLiteral("Set pin aliases") : QStringLiteral("Set initial pin states");
    Button1->setAccessibleName(next);
    if (FHint)
        FHint->PrepareAndShow(Button1, next);
    if (pressing)
        ShowPinStates();
    else
        ShowPinAliases();
}

void TfrmSettings::SlideAndFade(QWidget *AWidget, int AToX, qreal AToOpacity)
{
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(AWidget->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(AWidget);
        fade->setOpacity(1.0);
        AWidget->setGraphicsEffect(fade);
    }
    // A new slide replaces a running one.
    for (auto *old : AWidget->findChildren<QParallelAnimationGroup *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->stop();
        old->deleteLater();
    }
    auto *group = new QParallelAnimationGroup(AWidget);
    auto *slide = new QPropertyAnimation(AWidget, "pos");
    slide->setDuration(PinAnimationMs());
    slide->setEndValue(QPoint(AToX, AWidget->y()));
    auto *opacity = new QPropertyAnimation(fade, "opacity");
    opacity->setDuration(PinAnimationMs());
    opacity->setEndValue(AToOpacity);
    group->addAnimation(slide);
    group->addAnimation(opacity);
    // Out of sight means out of reach: no tabbing into the hidden fields or switches.
    AWidget->setEnabled(AToOpacity > 0);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TfrmSettings::ShowPinStates()
{
    Pin_aliases_lab->move(PinHiddenX, Pin_aliases_lab->y());
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(Pin_aliases_lab->graphicsEffect()))
        fade->setOpacity(0.0);
    Pin_aliases_lab->setText(QStringLiteral("Initial Pin States"));
    SlideAndFade(Pin_aliases_lab, 12, 1.0);
    SlideAndFade(PinEditLayout, PinHiddenX, 0.0);
    SlideAndFade(PinButtons_Layout, PinFieldsX, 1.0);
}

void TfrmSettings::ShowPinAliases()
{
    Pin_aliases_lab->move(PinHiddenX, Pin_aliases_lab->y());
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(Pin_aliases_lab->graphicsEffect()))
        fade->setOpacity(0.0);
    Pin_aliases_lab->setText(QStringLiteral("Pin Aliases"));
    SlideAndFade(Pin_aliases_lab, 12, 1.0);
    SlideAndFade(PinButtons_Layout, PinHiddenX, 0.0);
    SlideAndFade(PinEditLayout, PinFieldsX, 1.0);
}

void TfrmSettings::UpdateImage()
{
    // The pictures are drawn the first time the page is about to be seen, not at start.
    if (BoardImageA->pixmap().isNull()) {
        BoardImageA->setPixmap(TArt::Pixmap(QStringLiteral(":/pictures/board-a.svg"), BoardSize));
        BoardImageB->setPixmap(TArt::Pixmap(QStringLiteral(":/pictures/board-b.svg"), BoardSize));
    }
    IVocoraIntf *board = DeviceLibrariesLoaded() ? VocoraIntf : nullptr;
    const bool shortWords = board && IsShortWordBoard(*board);
    BoardImageA->setVisible(!shortWords);
    BoardImageB->setVisible(shortWords);
}

void TfrmSettings::ForbidSettingsChange()
{
    Buffer_size_cmb->setEnabled(false);
    if (FHint)
        FHint->AttachHint(Buffer_size_lab, HintText("Can be changed before adding\r\n  first voice command."));
}

void TfrmSettings::AllowSettingsChange()
{
    Buffer_size_cmb->setEnabled(true);
    if (FHint)
        FHint->AttachHint(Buffer_size_lab, QString());
}

bool TfrmSettings::IsWordLengthLocked() const
{
    return !Buffer_size_cmb->isEnabled();
}

void TfrmSettings::SlideLayout(QWidget *AWidget, int AToX, QEasingCurve::Type ACurve)
{
    // A slide asked while the other is running takes over from where the layout is.
    const QString name = QStringLiteral("vcSlide");
    if (auto *running = AWidget->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
    auto *slide = new QPropertyAnimation(AWidget, "pos", AWidget);
    slide->setObjectName(name);
    slide->setDuration(TFormAnimation::DurationMs());
    slide->setEasingCurve(ACurve);
    slide->setEndValue(QPoint(AToX, AWidget->y()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

namespace {
// The control of the content that had the focus when the page came in; it takes it back when
// the page goes.
class TFocusBefore : public QObject
{
public:
    using QObject::QObject;
    QPointer<QWidget> Widget;
};

TFocusBefore *FocusBefore(QObject *APage)
{
    const QString name = QStringLiteral("vcFocusBeforePage");
    for (QObject *child : APage->children())
        if (child->objectName() == name)
            return static_cast<TFocusBefore *>(child);
    auto *keeper = new TFocusBefore(APage);
    keeper->setObjectName(name);
    return keeper;
}

bool HoldsFocus(const QWidget *ALayout)
{
    const QWidget *focus = ALayout->window()->focusWidget();
    return focus && (focus == ALayout || ALayout->isAncestorOf(focus));
}

// What slides out of sight leaves the keyboard's reach: the window takes the focus from it,
// and once the slide is over it is hidden, so that Tab no longer walks through its controls.
void LeaveReachWhenOut(QWidget *ALayout)
{
    const auto leave = [ALayout] {
        if (HoldsFocus(ALayout))
            ALayout->window()->setFocus(Qt::OtherFocusReason);
        ALayout->hide();
    };
    auto *slide = ALayout->findChild<QPropertyAnimation *>(QStringLiteral("vcSlide"), Qt::FindDirectChildrenOnly);
    if (!slide || slide->state() == QAbstractAnimation::Stopped) {
        leave();
        return;
    }
    // A slide back before the end replaces this one, which then never finishes.
    QObject::connect(slide, &QAbstractAnimation::finished, ALayout, leave);
}
} // namespace

void TfrmSettings::ShowSettingsPage()
{
    UpdateImage();
    if (!FContentLayout || !FSettingsLayout)
        return;
    FSettingsLayout->show();
    // Keys typed from now on are not for a field that is sliding away.
    QWidget *window = FContentLayout->window();
    if (HoldsFocus(FContentLayout)) {
        FocusBefore(this)->Widget = window->focusWidget();
        window->setFocus(Qt::OtherFocusReason);
    } else {
        FocusBefore(this)->Widget = nullptr;
    }
    SlideLayout(FContentLayout, -PageWidth, QEasingCurve::OutExpo);
    SlideLayout(FSettingsLayout, 0, QEasingCurve::OutExpo);
    LeaveReachWhenOut(FContentLayout);
}

void TfrmSettings::HideSettingsPage()
{
    if (!FContentLayout || !FSettingsLayout)
        return;
    FContentLayout->show();
    // The focus goes back where the user was before the page came in, or to the window.
    QWidget *window = FSettingsLayout->window();
    const QWidget *focus = window->focusWidget();
    if (!focus || HoldsFocus(FSettingsLayout)) {
        QWidget *before = FocusBefore(this)->Widget;
        if (before && FContentLayout->isAncestorOf(before) && before->isVisible() && before->isEnabled())
            before->setFocus(Qt::OtherFocusReason);
        else
            window->setFocus(Qt::OtherFocusReason);
    }
    FocusBefore(this)->Widget = nullptr;
    SlideLayout(FContentLayout, 0, QEasingCurve::InQuint);
    SlideLayout(FSettingsLayout, PageWidth, QEasingCurve::InQuint);
    LeaveReachWhenOut(FSettingsLayout);
}
