#include "audio/unRecordForm.h"

#include "audio/unSound.h"
#include "device/unBrikWaitForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "model/unProjectSettings.h"
#include "model/unSoundsAlike.h"
#include "recognition/unCommandCheck.h"
#include "recognition/unTakeQuality.h"
#include "ui/unArt.h"
#include "ui/unCardAnimation.h"
#include "ui/unDialogForm.h"
#include "ui/unHelp.h"
#include "ui/unUtils.h"
#include "ui/unWaveform.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cstring>
#include <limits>

TRecordForm *RecordForm = nullptr;

namespace {
const QString MsgStart = QStringLiteral("Click Record to start.");
const QString MsgRecording = QStringLiteral("Recording: ");
const QString MsgFailed = QStringLiteral("Command failed.");
const QString MsgNothingOnce = QStringLiteral("Didn't catch that. Try recording again.");
const QString MsgNothingTwice = QStringLiteral("Still can't hear you :(");
const QString MsgPlayback = QStringLiteral("Got it! Playback: ");
const QString MsgPlayed = QStringLiteral("Satisfied? Name it, then save it.");
const QString MsgQuiet = QStringLiteral("Very quiet: speak closer to the board.");
const QString MsgClipped = QStringLiteral("Too loud: the recording is clipped. Speak a little further away.");
const QString MsgCutOff =
    QStringLiteral("The word may be cut off: speak right after the countdown starts, or choose a longer word length.");

// The card's rows, top to bottom; the status line has room for four lines of advice.
constexpr int ButtonsTop = 58;
constexpr int WaveformTop = 156;
constexpr int WaveformHeight = 44;
constexpr int StatusTop = 206;
constexpr int StatusHeight = 68;
constexpr int HintTop = 226;
constexpr int NameTop = 280;
// The widest a command's name may be in the advice: a line and a half at most.
constexpr int MaxNameWidth = 160;
// How much smaller the status line's dense text is (the style sheet's [dense] rule).
constexpr int DenseStep = 2;

// The display needs hundredths only; a faster tick would just repaint the same text.
constexpr int TimerIntervalMs = 10;

uint32_t ReadU32(const char *AData)
{
    const auto *b = reinterpret_cast<const uint8_t *>(AData);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

} // namespace

TRecordForm::TRecordForm(QWidget *AOwner) : TCardForm(AOwner, QSize(CardWidth, CardHeight))
{
    setObjectName(QStringLiteral("RecordForm"));
    FReadyCheck = [] { return TUsbWait::UsbWaitReady(); };
    QFrame *card = DialogPanel();
    card->setObjectName(QStringLiteral("RecordFormPanel"));

    TopPanel = new QWidget(card);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setGeometry(0, 0, CardWidth, 50);
    TitleLabel = new QLabel(QStringLiteral("New Voice Command"), TopPanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    TitleLabel->setGeometry(20, 12, CardWidth - 60, 32);
    // The card's close button belongs to the title bar; its click must pass the busy test.
    CloseButton()->setParent(TopPanel);
    CloseButton()->move(CardWidth - 25 - 4, 4);
    QObject::disconnect(CloseButton(), nullptr, this, nullptr);
    connect(CloseButton(), &QAbstractButton::clicked, this, &TRecordForm::CloseButtonClick);

    const QSize iconSize(40, 40);
    RecordButton = new QPushButton(card);
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    RecordButton->setIcon(TArt::Icon(QStringLiteral(":/icons/record.svg"), iconSize));
    RecordButton->setToolTip(QStringLiteral("Record"));
    RecordButton->setAccessibleName(QStringLiteral("Record"));
    PlayButton = new QPushButton(card);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    PlayButton->setIcon(TArt::Icon(QStringLiteral(":/icons/play.svg"), iconSize));
    PlayButton->setToolTip(QStringLiteral("Play"));
    PlayButton->setAccessibleName(QStringLiteral("Play"));
    for (QPushButton *b : {RecordButton, PlayButton}) {
        b->setIconSize(iconSize);
        b->setFixedSize(90, 90);
        b->setFocusPolicy(Qt::NoFocus);
        TControlUtils::SetTag(b, 0);
    }
    RecordButton->move(60, ButtonsTop);
    PlayButton->move(CardWidth - 60 - 90, ButtonsTop);
    connect(RecordButton, &QPushButton::clicked, this, &TRecordForm::RecordButtonClick);
    connect(PlayButton, &QPushButton::clicked, this, &TRecordForm::PlayButtonClick);

    Waveform = new TWaveformView(card);
    Waveform->setGeometry(20, WaveformTop, CardWidth - 40, WaveformHeight);
    Waveform->setToolTip(QStringLiteral("Click to play"));
    connect(Waveform, &TWaveformView::Clicked, this, [this] {
        if (FIsRecorded)
            PlayButtonClick();
    });

    InfoLabel = new QLabel(MsgStart, card);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    // Advice runs over several lines; a message of one line stands where it always stood.
    InfoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    InfoLabel->setWordWrap(true);
    InfoLabel->setGeometry(10, StatusTop, CardWidth - 20, StatusHeight);
    InfoLabel2 = new QLabel(QStringLiteral("Try adjusting recording "), card);
    InfoLabel2->setObjectName(QStringLiteral("InfoLabel2"));
    InfoLabel2->hide();
    SettingsLabel = new QLabel(QStringLiteral("Settings."), card);
    SettingsLabel->setObjectName(QStringLiteral("SettingsLabel"));
    SettingsLabel->setCursor(Qt::PointingHandCursor);
    SettingsLabel->installEventFilter(this);
    SettingsLabel->hide();

    CmdNameEdit = new QLineEdit(card);
    CmdNameEdit->setObjectName(QStringLiteral("CmdNameEdit"));
    CmdNameEdit->setPlaceholderText(QStringLiteral("Enter voice command name"));
    // The hint inside the field is gone once it holds a name; the reader's name stays.
    CmdNameEdit->setAccessibleName(QStringLiteral("Voice command name"));
    CmdNameEdit->setGeometry(30, NameTop, CardWidth - 60, 32);

    BottomPanel = new QWidget(card);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setGeometry(0, CardHeight - 70, CardWidth, 70);
    SaveButton = new QPushButton(QStringLiteral("Save && Close"), BottomPanel);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setGeometry(CardWidth - 20 - 140, 16, 140, 36);
    connect(SaveButton, &QPushButton::clicked, this, &TRecordForm::SaveButtonClick);

    // Over the card below its title bar while a recording or playback runs, so that clicks
    // land nowhere; behind everything otherwise.
    DisableLayout = new QWidget(this);
    DisableLayout->setObjectName(QStringLiteral("DisableLayout"));
    DisableLayout->setGeometry(DialogHomePosition.x(), DialogHomePosition.y() + 20, CardWidth, CardHeight - 20);
    DisableLayout->lower();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TRecordForm::Timer1Timer);

    FrecordTry = 0;
    FIsRecorded = false;
    SetControlsEnabled(false);
}

TRecordForm::~TRecordForm()
{
    // Waits for a sound still playing: the sound always runs to its end.
    FSoundThread.reset();
}

void TRecordForm::SetPCMData(const QByteArray &AData)
{
    FPCMData = AData;
    FIsRecorded = true;
    FTakeWarning.clear();
    SetControlsEnabled(true);
    ShowTake();
}

void TRecordForm::SetStatus(const QString &AText, bool AWarning)
{
    InfoLabel->setText(AText);
    // Two pieces of advice at once (a poor take that also sounds like another command) may need
    // more than the status line's four lines: a smaller size keeps both whole.
    InfoLabel->ensurePolished();
    const QRect room(0, 0, InfoLabel->width(), 10000);
    const bool dense = InfoLabel->property("dense").toBool();
    QFont normal = InfoLabel->font();
    if (dense)
        normal.setPixelSize(normal.pixelSize() + DenseStep);
    const bool needsDense =
        QFontMetrics(normal).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, AText).height() > StatusHeight;
    if (InfoLabel->property("warning").toBool() == AWarning && dense == needsDense)
        return;
    InfoLabel->setProperty("warning", AWarning);
    InfoLabel->setProperty("dense", needsDense);
    InfoLabel->style()->unpolish(InfoLabel);
    InfoLabel->style()->polish(InfoLabel);
}

namespace {
// The take as the board would hear it now: its noise level setting and its word length.
takequality::TTakeCheck CheckAsTheBoard(const QByteArray &APcm, const ISettingsValues *ASettings)
{
    const TProjectSettings defaults;
    const ISettingsValues &settings = ASettings ? *ASettings : defaults;
    std::optional<double> noise;
    const int32_t level = TProjectSettings::ThresholdOf(settings.GetThresholdString());
    if (level >= 0)
        noise = double(level);
    size_t wordSamples = std::numeric_limits<size_t>::max();
    try {
        wordSamples = size_t(std::max(0, settings.GetWordLengthMs())) * size_t(TWaveformView::SampleRate) / 1000;
    } catch (const std::exception &) {
        // No word length chosen: the whole take is the word.
    }
    return takequality::CheckTake(TWaveformView::Samples(APcm), noise, wordSamples);
}
} // namespace

void TRecordForm::ShowTake()
{
    Waveform->SetPcm(FPCMData);
    Waveform->SetCursorMs(-1);
    if (FPCMData.isEmpty())
        return;
    const takequality::TTakeCheck check = CheckAsTheBoard(FPCMData, FSettings);
    Waveform->SetSpeechSpan(check.word.begin, check.word.end);
}

QString TRecordForm::CheckTake() const
{
    // The board heard a word (or there would be no take): only what the user can change is said.
    const takequality::TTakeCheck check = CheckAsTheBoard(FPCMData, FSettings);
    const QString quality = check.clipped ? MsgClipped : check.quiet ? MsgQuiet : check.cutOff ? MsgCutOff : QString();
    const QString alike = SoundsLike();
    if (quality.isEmpty() || alike.isEmpty())
        return quality + alike;
    return quality + QLatin1Char(' ') + alike;
}

QString TRecordForm::SoundsLike() const
{
    if (!FOtherTemplates)
        return QString();
    const TOtherCommands others = FOtherTemplates();
    std::vector<commandcheck::TTemplateBytes> templates;
    templates.reserve(size_t(others.templates.size()));
    for (const QByteArray &t : others.templates)
        templates.push_back({reinterpret_cast<const uint8_t *>(t.constData()), size_t(t.size())});
    const commandcheck::TTemplateBytes take{reinterpret_cast<const uint8_t *>(FVoicePattern.constData()),
                                            size_t(FVoicePattern.size())};
    const commandcheck::TPair nearest =
        commandcheck::Nearest(take, templates, others.editedIndex, others.threshold + commandcheck::DEFAULT_MARGIN);
    if (nearest.first < 0 || nearest.first >= others.names.size())
        return QString();
    // A long name is shortened in its middle, so that the advice keeps to the status line.
    InfoLabel->ensurePolished();
    const QString name = InfoLabel->fontMetrics().elidedText(others.names[nearest.first], Qt::ElideMiddle, MaxNameWidth);
    return SoundsLikeWarning(name, nearest.distance, others.threshold);
}

int TRecordForm::GetLength() const
{
    return int(qint64(FPCMData.size()) * 1000 / PcmBytesPerSecond);
}

QString TRecordForm::TimeText(qint64 AMs)
{
    if (AMs < 0)
        AMs = 0;
    QString text = QTime(0, 0).addMSecs(int(AMs % 86400000)).toString(QStringLiteral("ss.zzz"));
    text.chop(1);
    return text;
}

int32_t TRecordForm::RecordingTimeoutSeconds() const
{
    if (FSettings)
        return FSettings->GetTTW();
    const TProjectSettings defaults;
    return defaults.GetTTW();
}

bool TRecordForm::Busy() const
{
    return TControlUtils::GetTag(RecordButton) == 1 || TControlUtils::GetTag(PlayButton) == 1;
}

void TRecordForm::SetControlsEnabled(bool AEnabled)
{
    SaveButton->setEnabled(AEnabled);
    PlayButton->setEnabled(AEnabled);
    CmdNameEdit->setEnabled(AEnabled);
}

void TRecordForm::FormShow()
{
    FOpenSettings = false;
    FrecordTry = 0;
    // A command being edited comes with its recording and its own name; a new one has none.
    FNameAtShow = FIsRecorded ? CmdNameEdit->text() : QString();
    // The card takes the keyboard itself: a screen reader names it by its title.
    setAccessibleName(TitleLabel->text());
    FTakeWarning.clear();
    SetStatus(MsgStart);
    SettingsLabel->hide();
    InfoLabel2->hide();
    SetControlsEnabled(FIsRecorded);
    // A new command starts with an empty waveform; an edited one shows its recording.
    if (FIsRecorded) {
        ShowTake();
    } else {
        Waveform->SetPcm(QByteArray());
        Waveform->SetCursorMs(-1);
    }
    TCardForm::FormShow(); // animation and the suspended action list
    if (CmdNameEdit->isEnabled())
        CmdNameEdit->setFocus(Qt::OtherFocusReason);
    // The hint line reads as one centred sentence: the link starts where the text ends.
    InfoLabel2->ensurePolished();
    SettingsLabel->ensurePolished();
    InfoLabel2->adjustSize();
    SettingsLabel->adjustSize();
    const int lineWidth = InfoLabel2->width() + SettingsLabel->width();
    InfoLabel2->move((CardWidth - lineWidth) / 2, HintTop);
    SettingsLabel->move(InfoLabel2->x() + InfoLabel2->width(), HintTop);
}

void TRecordForm::ShowError(const QString &AText)
{
    if (!DialogForm)
        return;
    DialogForm->SetDialog(QStringLiteral("Recording failed"), AText, {dbOK});
    DialogForm->exec();
}

void TRecordForm::RecordButtonClick()
{
    if (Busy())
        return;
    QPointer<TRecordForm> self(this);
    DisableLayout->raise();
    TButtonUtils::SetButtonPressedState(RecordButton, true, 1);
    bool recorded = false;
    QString error;
    try {
        recorded = Record();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    if (!self)
        return;
    Timer1->stop();
    DisableLayout->lower();
    TButtonUtils::SetButtonPressedState(RecordButton, false, 0);
    if (!error.isEmpty()) {
        SetStatus(MsgFailed);
        ShowError(error);
        return;
    }
    if (recorded)
        PlayButtonClick();
}

bool TRecordForm::Record()
{
    QPointer<TRecordForm> self(this);
    // Copies: the card may go while the wait card or the sending runs its events.
    const std::function<bool()> ready = FReadyCheck;
    const std::function<void()> send = FSendSettings;
    if (!ready || !ready() || !self)
        return false;
    if (send)
        send();
    if (!self || !ready() || !self)
        return false;

    if (FrecordTry == 2)
        FrecordTry = 0;
    ++FrecordTry;
    if (!SettingsLabel->isHidden()) {
        InfoLabel2->hide();
        SettingsLabel->hide();
    }

    SetStatus(MsgRecording);
    FStartTime.start();
    Timer1->start();
    const int32_t ttw = RecordingTimeoutSeconds();
    FVoiceRecordingIntervalMs = ttw * 1000;

    uint32_t size = 0;
    const bool ok = RunRecordCommand(uint32_t(ttw), size);
    if (!self)
        return false;
    if (!ok || !VocoraIntf) {
        SetStatus(MsgFailed);
        return false;
    }
    if (size == 0) {
        if (FrecordTry == 1) {
            SetStatus(MsgNothingOnce);
        } else {
            SetStatus(MsgNothingTwice);
            InfoLabel2->show();
            SettingsLabel->show();
        }
        return false;
    }
    // More than the timeout can hold is no recording the board could have made; a buffer for
    // it could not be had either.
    if (qint64(size) > qint64(ttw) * PcmBytesPerSecond) {
        SetStatus(MsgFailed);
        return false;
    }

    QByteArray buffer(qsizetype(size), '\0');
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    if (!VocoraIntf->ReadRecordedPcm(data)) {
        SetStatus(MsgFailed);
        return false;
    }
    const QByteArray pcm(buffer.constData(), buffer.size());
    if (!VocoraIntf->ReadRecordedTemplate(data)) {
        SetStatus(MsgFailed);
        return false;
    }
    // The header says how much of the buffer is template. A header that claims more than the
    // buffer holds (or a negative count) is a damaged transfer, not a reason to read past it.
    if (buffer.size() < 8) {
        SetStatus(MsgFailed);
        return false;
    }
    const int32_t frames = int32_t(ReadU32(buffer.constData()));
    const int32_t frameLength = int32_t(ReadU32(buffer.constData() + 4));
    const uint64_t patternSize = frames < 0 || frameLength < 0
                                     ? UINT64_MAX
                                     : uint64_t(frames) * uint64_t(frameLength) * 4 + 8;
    if (patternSize > uint64_t(buffer.size())) {
        SetStatus(MsgFailed);
        return false;
    }
    // The recording and its template change together, so a failed attempt keeps the old pair.
    FVoicePattern = buffer.left(qsizetype(patternSize));
    SetPCMData(pcm);
    // Said from now on, also while the take plays: the cursor on the waveform shows where.
    FTakeWarning = CheckTake();
    if (!FTakeWarning.isEmpty())
        SetStatus(FTakeWarning, true);
    return true;
}

bool TRecordForm::RunRecordCommand(uint32_t ATimeoutSeconds, uint32_t &APcmSize)
{
    IVocoraIntf *intf = VocoraIntf;
    if (!intf)
        return false;
    struct TResult
    {
        std::atomic<uint8_t> ok{0};
        std::atomic<uint32_t> size{0};
    };
    auto result = std::make_shared<TResult>();
    // The interface stays alive for the call even if the libraries are let go meanwhile.
    intf->AddRef();
    QThread *worker = QThread::create([intf, result, ATimeoutSeconds] {
        uint32_t size = 0;
        result->ok = intf->RecordCommand(ATimeoutSeconds, 0, &size);
        result->size = size;
        intf->Release();
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    loop.exec();
    APcmSize = result->size;
    return result->ok != 0;
}

void TRecordForm::PlayButtonClick()
{
    if (Busy())
        return;
    DisableLayout->raise();
    TButtonUtils::SetButtonPressedState(PlayButton, true, 1);
    FSoundThread.reset();
    FSoundThread = std::make_unique<TSound>();
    FSoundThread->SetSoundData(FPCMData);
    Timer1->start();
    FSoundThread->start();
}

void TRecordForm::Timer1Timer()
{
    if (TControlUtils::GetTag(PlayButton) == 1) {
        if (!FSoundThread) {
            Timer1->stop();
            TButtonUtils::SetButtonPressedState(PlayButton, false, 0);
            DisableLayout->lower();
            return;
        }
        if (FTakeWarning.isEmpty())
            SetStatus(MsgPlayback + TimeText(FSoundThread->PositionMs()));
        Waveform->SetCursorMs(int(FSoundThread->PositionMs()));
        if (FSoundThread->isFinished()) {
            Timer1->stop();
            FSoundThread.reset();
            Waveform->SetCursorMs(-1);
            if (FTakeWarning.isEmpty())
                SetStatus(MsgPlayed);
            else
                SetStatus(FTakeWarning, true);
            CmdNameEdit->setFocus(Qt::OtherFocusReason);
            TButtonUtils::SetButtonPressedState(PlayButton, false, 0);
            DisableLayout->lower();
        }
    } else if (TControlUtils::GetTag(RecordButton) == 1) {
        const qint64 left = qint64(FVoiceRecordingIntervalMs) - FStartTime.elapsed();
        SetStatus(MsgRecording + TimeText(left));
    }
}

void TRecordForm::SaveButtonClick()
{
    if (Busy())
        return;
    const QString name = CmdNameEdit->text();
    if (TTextUtils::IsVoiceCmdNameValid(name)) {
        // An unchanged name is no new decision; a name another command has is asked about.
        const QString taken =
            FNamesInUse && name != FNameAtShow ? NameTaken(name, FNamesInUse(), FNameAtShow) : QString();
        if (!taken.isEmpty() && DialogForm) {
            QPointer<TRecordForm> self(this);
            DialogForm->SetDialog(QStringLiteral("Voice command name exists"),
                                  QStringLiteral("A command named \"%1\" exists. Keep both?").arg(taken),
                                  {dbYes, dbNo});
            const int answer = DialogForm->exec();
            if (!self)
                return;
            if (answer != mrYes) {
                // Back to the name, ready to be typed over.
                CmdNameEdit->setFocus(Qt::OtherFocusReason);
                CmdNameEdit->selectAll();
                SetModalResult(mrNone);
                return;
            }
        }
        SetModalResult(mrOk);
        return;
    }
    if (DialogForm) {
        DialogForm->SetDialog(QStringLiteral("Voice command name empty"),
                              QStringLiteral("You can not leave voice command name empty."), {dbOK});
        DialogForm->exec();
    }
    SetModalResult(mrNone);
}

QString TRecordForm::NameTaken(const QString &AName, QStringList ANames, const QString &AOwnName)
{
    if (!AOwnName.isEmpty())
        ANames.removeOne(AOwnName);
    const QString name = AName.trimmed();
    for (const QString &other : std::as_const(ANames))
        if (other.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return other;
    return QString();
}

void TRecordForm::CloseButtonClick()
{
    if (Busy())
        return;
    FIsRecorded = false;
    SetControlsEnabled(false);
    SetModalResult(mrClose);
}

void TRecordForm::SettingsLabelClick()
{
    if (Busy())
        return;
    FOpenSettings = true;
    SetModalResult(mrClose);
}

void TRecordForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (Busy()) {
        AEvent->accept();
        return;
    }
    const int key = AEvent->key();
    if (key == Qt::Key_Escape) {
        CloseButtonClick();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || AEvent->text().toUpper() == QStringLiteral("S")) {
        SaveButtonClick();
    } else if (key == Qt::Key_F1) {
        if (!FHelp) {
            if (!FOwnHelp)
                FOwnHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
            FHelp = FOwnHelp.get();
        }
        FHelp->ShowHelp(QStringLiteral("recording_command.htm"));
    } else {
        QWidget::keyPressEvent(AEvent);
    }
}

bool TRecordForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == SettingsLabel && AEvent->type() == QEvent::MouseButtonRelease) {
        SettingsLabelClick();
        return true;
    }
    return TCardForm::eventFilter(AWatched, AEvent);
}
