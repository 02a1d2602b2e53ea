// The recording card as the user meets it over the main window: recordings from a real virtual
// board (with a private sound server for the playback that follows), the messages of empty and
// failed attempts, the template cut to its header, the keyboard, the settings link and help.
// Transfers the board's library never lets through (a lying template header), and a board that
// answers only when the test has seen what it waits for, come from a scripted device interface
// put in the library's place.
// One board serves every case: it hears one file, which the test fills before each recording, so
// a case starts from what it writes there, whatever ran before. Takes are short where their
// length proves nothing, since every take is played back in real time.
#include "PrivatePulse.h"
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "audio/unRecordForm.h"
#include "device/unBrikWaitForm.h"
#include "device/unDllLoader.h"
#include "device/unVocoraIntf.h"
#include "recognition/unVoiceFeatures.h"
#include "ui/unDialogForm.h"
#include "ui/unHelp.h"
#include "ui/unUtils.h"
#include "ui/unWaveform.h"
#include "views/unSettingsForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>

namespace {
const QString MsgStart = QStringLiteral("Click Record to start.");
const QString MsgFailed = QStringLiteral("Command failed.");
const QString MsgNothingOnce = QStringLiteral("Didn't catch that. Try recording again.");
const QString MsgNothingTwice = QStringLiteral("Still can't hear you :(");
const QString MsgPlayed = QStringLiteral("Satisfied? Name it, then save it.");
const QString MsgQuiet = QStringLiteral("Very quiet: speak closer to the board.");
const QString MsgClipped = QStringLiteral("Too loud: the recording is clipped. Speak a little further away.");
const QString MsgCutOff =
    QStringLiteral("The word may be cut off: speak right after the countdown starts, or choose a longer word length.");

// ASilenceMs of silence, AToneMs of a 440 Hz tone at APeak (clamped to the rails), ATrailMs of
// silence: 8 kHz samples.
std::vector<int16_t> Tone(int ASilenceMs, int AToneMs, double APeak, int ATrailMs)
{
    std::vector<int16_t> s(size_t(ASilenceMs) * 8, 0);
    for (int i = 0; i < AToneMs * 8; ++i)
        s.push_back(int16_t(std::clamp(std::round(APeak * std::sin(2.0 * M_PI * 440.0 * i / 8000.0)), -32768.0, 32767.0)));
    s.insert(s.end(), size_t(ATrailMs) * 8, 0);
    return s;
}

void PutU32(QByteArray &AData, int AOffset, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        AData[AOffset + i] = char((AValue >> (8 * i)) & 0xFF);
}

QByteArray Raw(const std::vector<int16_t> &ASamples)
{
    return QByteArray(reinterpret_cast<const char *>(ASamples.data()), qsizetype(ASamples.size() * 2));
}

// A device interface that answers as the test scripts it.
class TScriptedIntf : public IVocoraIntf
{
public:
    bool Connected = true;
    uint8_t RecordOk = 1;
    uint32_t Size = 0;
    uint8_t PcmOk = 1;
    uint8_t TemplateOk = 1;
    QByteArray Pcm;
    QByteArray Template;
    int Recordings = 0;
    uint32_t LastTimeout = 0;
    // With Hold, a recording answers once the test lets it go (Answer), as a board still
    // listening would; after 10 s regardless, so that a test that never lets it go fails
    // instead of hanging.
    bool Hold = false;
    QSemaphore Answer;

    int32_t QueryInterface(const TVocoraIID *, void **) override { return -1; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint8_t AttachHidInterface(IHidIntf *) override { return 1; }
    TVocoraHandler GetOnConnected() override { return nullptr; }
    TVocoraHandler GetOnDisconnected() override { return nullptr; }
    void SetOnConnected(TVocoraHandler) override {}
    void SetOnDisconnected(TVocoraHandler) override {}
    uint8_t ReadDeviceInfo(TDeviceInfo *) override { return 0; }
    uint8_t ReadScratchPad(TVocoraScratchPad *) override { return 0; }
    uint8_t WriteScratchPad(const TVocoraScratchPad *) override { return 0; }
    uint8_t ReadRecordedPcm(uint8_t *ABuffer) override
    {
        if (PcmOk)
            std::memcpy(ABuffer, Pcm.constData(), size_t(std::min<qsizetype>(Pcm.size(), Size)));
        return PcmOk;
    }
    uint8_t ReadRecordedTemplate(uint8_t *ABuffer) override
    {
        if (TemplateOk)
            std::memcpy(ABuffer, Template.constData(), size_t(std::min<qsizetype>(Template.size(), Size)));
        return TemplateOk;
    }
    uint8_t RecordCommand(uint32_t ATimeoutSeconds, uint32_t, uint32_t *APcmSize) override
    {
        ++Recordings;
        LastTimeout = ATimeoutSeconds;
        if (Hold)
            Answer.tryAcquire(1, 10000);
        *APcmSize = Size;
        return RecordOk;
    }
    uint8_t PrepareUpload() override { return 0; }
    uint8_t WriteMemory(uint32_t, uint32_t, const uint8_t *) override { return 0; }
    uint8_t WriteParams(const TParams *, uint32_t) override { return 0; }
    uint8_t WriteOptions(const TOptions *, uint32_t) override { return 0; }
    uint8_t Disconnect() override { return 1; }
    uint8_t IsConnected() override { return Connected ? 1 : 0; }
};

// Puts the scripted interface in the library's place for one test.
struct TScriptedScope
{
    IVocoraIntf *saved = VocoraIntf;
    explicit TScriptedScope(TScriptedIntf *AIntf) { VocoraIntf = AIntf; }
    ~TScriptedScope() { VocoraIntf = saved; }
};
} // namespace

class TRecordTest : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    TPrivatePulse FPulse;
    VocoraTest::TBoardProcess FBoard{QStringLiteral(VOCORA_BOARD_EXE)};
    std::unique_ptr<TdRVocoraMainForm> FForm;
    TRecordForm *FRec = nullptr;
    // The one file the board hears, and the sounds the cases put there.
    QString FHeard;
    QByteArray FSilence, FWord, FQuiet, FClipped, FLong, FClean;

    // The board hears ASound at its next recording (and at each one after, until told otherwise).
    bool Hear(const QByteArray &ASound)
    {
        QFile file(FHeard);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ASound) == ASound.size();
    }
    void Unplug()
    {
        if (!FBoard.Running())
            return;
        FBoard.Stop();
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(false));
    }

    // Shows the card, runs the user's steps inside it and returns its result; a card the steps
    // left open is closed with Cancel, which the card itself never answers.
    int RunShown(const std::function<void()> &ASteps)
    {
        VocoraTest::OnNextModal([this, ASteps](TCardForm *) {
            ASteps();
            if (FRec->IsModalRunning() && FRec->ModalResult() == mrNone)
                FRec->SetModalResult(mrCancel);
        });
        return FRec->exec();
    }
    // Waits for the card's tick that ends the playback, rather than looking now and then.
    void WaitForPlaybackEnd()
    {
        if (TControlUtils::GetTag(FRec->PlayButton) == 1) {
            QEventLoop loop;
            connect(FRec->Timer1, &QTimer::timeout, &loop, [&] {
                if (TControlUtils::GetTag(FRec->PlayButton) == 0)
                    loop.quit();
            });
            QTimer::singleShot(15000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCOMPARE(TControlUtils::GetTag(FRec->PlayButton), 0);
    }
    void PrepareNewCommand()
    {
        FRec->TitleLabel->setText(QStringLiteral("New Voice Command"));
        FRec->CmdNameEdit->clear();
        FRec->SetIsRecorded(false);
    }
    bool ControlsEnabled() const
    {
        return FRec->SaveButton->isEnabled() && FRec->PlayButton->isEnabled() && FRec->CmdNameEdit->isEnabled();
    }
    bool ControlsDisabled() const
    {
        return !FRec->SaveButton->isEnabled() && !FRec->PlayButton->isEnabled() && !FRec->CmdNameEdit->isEnabled();
    }
    // What a click on the play button's middle would reach: the button, or the input layer.
    QWidget *UnderPlayButton() const
    {
        return FRec->childAt(FRec->PlayButton->mapTo(FRec, FRec->PlayButton->rect().center()));
    }
    bool HintLineShown() const { return FRec->InfoLabel2->isVisible() && FRec->SettingsLabel->isVisible(); }
    bool HintLineHidden() const { return FRec->InfoLabel2->isHidden() && FRec->SettingsLabel->isHidden(); }

private slots:
    void initTestCase()
    {
        QString why;
        if (!FPulse.Start(why))
            QSKIP(qPrintable(why));
        VocoraTest::ApplyLook();
        QVERIFY(FDir.isValid());
        const QString socket = FDir.filePath(QStringLiteral("board.sock"));
        qputenv("VOCORA_BOARD_SOCKET", socket.toLocal8Bit());
        // Read as the device libraries load: a board plugged in is found within 20 ms, and no
        // reply times out by the machine's load.
        qputenv("VOCORA_ATTACH_RETRY_MS", "20");
        qputenv("VOCORA_REPLY_TIMEOUT_MS", "20000");
        // The sounds, 8 kHz: quiet; a word of 200 ms with quiet around it; takes to warn about
        // (quiet, clipped, longer than the shortest word length) and a clean one. The board keeps 50 ms
        // on either side of a word, and cuts it to the word length.
        FSilence = QByteArray(1600, '\0');
        std::vector<int16_t> word(800, 0);
        for (int i = 0; i < 1600; ++i)
            word.push_back(int16_t((i / 8) % 2 ? 9000 : -9000));
        word.insert(word.end(), 800, 0);
        FWord = Raw(word);
        FQuiet = Raw(Tone(100, 50, 700, 100));
        FClipped = Raw(Tone(100, 50, 60000, 100));
        FLong = Raw(Tone(100, 1100, 8000, 100));
        FClean = Raw(Tone(100, 50, 8000, 100));
        QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("heard"))));
        FHeard = FDir.filePath(QStringLiteral("heard/next.raw"));
        QVERIFY(Hear(FSilence));

        FForm = VocoraTest::ShowMainForm();
        QVERIFY(FForm->FDLLLoaded);
        // The board answers 20 ms into a recording rather than after the sound's length (or the
        // whole timeout when it hears nothing): only the playback runs in real time.
        QVERIFY(FBoard.Start({QStringLiteral("--socket"), socket, QStringLiteral("--utterances"),
                              FDir.filePath(QStringLiteral("heard")), QStringLiteral("--record-delay"), QStringLiteral("20")}));
        QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
        // A second card, handed what the window hands its own: the settings page's values and
        // the call that sends them to the board.
        FRec = new TRecordForm(FForm.get());
        FRec->SetSettings(FForm->frmSettings);
        FRec->SetSendSettings([this] { FForm->frmSettings->SendSettingsToBrik(); });
        // The program's card stays the window's own (built at its first use).
        TRecordForm *own = FForm->RecordForm.Get();
        QCOMPARE(RecordForm, own);
    }
    void cleanupTestCase()
    {
        delete FRec;
        FForm.reset();
        // Gone with the window: no pointer to its card is left, and no command finds the board
        // ready or a wait card to show.
        QVERIFY(!RecordForm);
        QVERIFY(!TUsbWait::UsbWaitReady());
        Unplug();
    }
    void init()
    {
        if (frmSettings)
            frmSettings->Settings()->SetDefaults();
        PrepareNewCommand();
        QVERIFY(Hear(FSilence));
    }

    void nothingHeardThreeTimes()
    {
        // A board that hears nothing answers 20 ms in, not after the whole timeout.
        QVERIFY(Hear(FSilence));
        const int result = RunShown([this] {
            QCOMPARE(FRec->InfoLabel->text(), MsgStart);
            QVERIFY(HintLineHidden());
            QVERIFY(ControlsDisabled());
            const struct { const QString &text; bool hint; int attempt; } expected[] = {
                {MsgNothingOnce, false, 1}, {MsgNothingTwice, true, 2}, {MsgNothingOnce, false, 1}};
            for (const auto &e : expected) {
                FRec->RecordButtonClick();
                QCOMPARE(FRec->InfoLabel->text(), e.text);
                QCOMPARE(HintLineShown(), e.hint);
                QCOMPARE(int(FRec->RecordTry()), e.attempt);
                QCOMPARE(TControlUtils::GetTag(FRec->RecordButton), 0);
                QVERIFY(!FRec->RecordButton->isChecked());
                QVERIFY(ControlsDisabled());
                QVERIFY(!FRec->IsRecorded());
                VocoraTest::VerifyTextFits(FRec->InfoLabel);
                if (e.hint) {
                    // One sentence: the link starts where the text ends, all on the card.
                    QCOMPARE(FRec->SettingsLabel->x(), FRec->InfoLabel2->x() + FRec->InfoLabel2->width());
                    QCOMPARE(FRec->SettingsLabel->y(), FRec->InfoLabel2->y());
                    VocoraTest::VerifyTextFits(FRec->InfoLabel2);
                    VocoraTest::VerifyTextFits(FRec->SettingsLabel);
                }
            }
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
        QCOMPARE(result, int(mrClose));
        QVERIFY(!FRec->OpenSettings());
    }

    // A word from the board: the playback follows at once and ignores Esc, with the cursor on
    // the waveform and the playback line rising; a quiet second attempt keeps the word and asks
    // for the settings.
    void recordingFromTheBoard()
    {
        QVERIFY(Hear(FWord));
        frmSettings->SetWordLength(1500);
        frmSettings->SetThresholdString(QStringLiteral("10"));
        // Looked at on each of the card's ticks, right after the card has drawn it.
        const QRegularExpression playback(QStringLiteral("^Got it! Playback: (\\d\\d)\\.(\\d\\d)$"));
        QList<int> played, cursor;
        QObject probe;
        connect(FRec->Timer1, &QTimer::timeout, &probe, [&] {
            if (TControlUtils::GetTag(FRec->PlayButton) != 1)
                return;
            if (auto m = playback.match(FRec->InfoLabel->text()); m.hasMatch()) {
                const int hundredths = m.captured(1).toInt() * 100 + m.captured(2).toInt();
                if (played.isEmpty() || played.last() != hundredths)
                    played.append(hundredths);
            }
            if (FRec->Waveform->CursorMs() >= 0)
                cursor.append(FRec->Waveform->CursorMs());
        });
        const int result = RunShown([&] {
            FRec->RecordButtonClick();
            // The word with the board's 50 ms on either side, on the waveform with the word marked.
            QCOMPARE(FRec->PCMData().size(), 4800);
            QCOMPARE(FRec->GetLength(), 300);
            QCOMPARE(FRec->Waveform->Pcm(), FRec->PCMData());
            QVERIFY(FRec->Waveform->isVisible());
            QCOMPARE(FRec->Waveform->SpanBegin(), size_t(0));
            QCOMPARE(FRec->Waveform->SpanEnd(), size_t(2400));
            QVERIFY(FRec->TakeWarning().isEmpty());
            const QByteArray pattern = FRec->VoicePattern();
            QVERIFY(pattern.size() >= 8);
            uint32_t frames = 0, frameLength = 0;
            std::memcpy(&frames, pattern.constData(), 4);
            std::memcpy(&frameLength, pattern.constData() + 4, 4);
            QVERIFY(frames > 0 && frameLength > 0);
            QCOMPARE(qint64(pattern.size()), qint64(frames) * frameLength * 4 + 8);
            QVERIFY(FRec->IsRecorded());
            QVERIFY(ControlsEnabled());
            QCOMPARE(TControlUtils::GetTag(FRec->RecordButton), 0);
            // Playing at once; the card does not close under it.
            QCOMPARE(TControlUtils::GetTag(FRec->PlayButton), 1);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
            QVERIFY(FRec->IsModalRunning());
            QCOMPARE(FRec->ModalResult(), int(mrNone));
            QCOMPARE(UnderPlayButton(), FRec->DisableLayout);
            WaitForPlaybackEnd();
            QCOMPARE(UnderPlayButton(), static_cast<QWidget *>(FRec->PlayButton));
            QCOMPARE(FRec->InfoLabel->text(), MsgPlayed);
            QVERIFY(!FRec->InfoLabel->property("warning").toBool());
            QCOMPARE(FRec->Waveform->CursorMs(), -1);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(FRec->CmdNameEdit));

            const QByteArray pcm = FRec->PCMData();
            QVERIFY(Hear(FSilence));
            FRec->RecordButtonClick();
            QCOMPARE(FRec->InfoLabel->text(), MsgNothingTwice);
            QVERIFY(HintLineShown());
            QCOMPARE(FRec->PCMData(), pcm);
            QCOMPARE(FRec->VoicePattern(), pattern);
            QVERIFY(FRec->IsRecorded());
            QVERIFY(ControlsEnabled());

            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
        QCOMPARE(result, int(mrClose));
        QVERIFY(!FRec->IsRecorded());
        QVERIFY(ControlsDisabled());

        // The playback line rose with the cursor, up to the end of the take.
        QVERIFY2(played.size() >= 3, qPrintable(QString::number(played.size())));
        QVERIFY(std::is_sorted(played.begin(), played.end()));
        QVERIFY(played.last() <= 30);
        QVERIFY2(cursor.size() >= 3, qPrintable(QString::number(cursor.size())));
        QVERIFY(std::is_sorted(cursor.begin(), cursor.end()));
        QVERIFY(cursor.last() <= 300);
    }

    // While the board listens, the countdown from the recording timeout runs down, clicks land
    // on the layer over the card and Esc does not close it. The board answers only once three
    // steps of the countdown have been seen.
    void countdownWhileTheBoardListens()
    {
        TScriptedIntf intf;
        intf.Hold = true;
        TScriptedScope scope(&intf);
        const QRegularExpression countdown(QStringLiteral("^Recording: (\\d\\d)\\.(\\d\\d)$"));
        QList<int> left;
        bool escWhileRecording = false;
        bool layerWhileRecording = false;
        bool answered = false;
        QObject probe;
        connect(FRec->Timer1, &QTimer::timeout, &probe, [&] {
            if (TControlUtils::GetTag(FRec->RecordButton) != 1)
                return;
            if (UnderPlayButton() == FRec->DisableLayout)
                layerWhileRecording = true;
            const auto m = countdown.match(FRec->InfoLabel->text());
            if (!m.hasMatch())
                return;
            const int hundredths = m.captured(1).toInt() * 100 + m.captured(2).toInt();
            if (left.isEmpty() || left.last() != hundredths)
                left.append(hundredths);
            if (!escWhileRecording) {
                escWhileRecording = true;
                VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
            }
            if (left.size() >= 3 && !answered) {
                answered = true;
                intf.Answer.release();
            }
        });
        const int result = RunShown([&] {
            QCOMPARE(UnderPlayButton(), static_cast<QWidget *>(FRec->PlayButton));
            FRec->RecordButtonClick();
            QVERIFY(answered);
            QVERIFY(escWhileRecording);
            QVERIFY(layerWhileRecording);
            QVERIFY(FRec->IsModalRunning());
            QCOMPARE(FRec->ModalResult(), int(mrNone));
            QCOMPARE(FRec->InfoLabel->text(), MsgNothingOnce);
            QCOMPARE(UnderPlayButton(), static_cast<QWidget *>(FRec->PlayButton));
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
        QCOMPARE(result, int(mrClose));
        // Down from the project's 5 s.
        QVERIFY2(left.size() >= 3, qPrintable(QString::number(left.size())));
        QVERIFY(left.first() <= 500);
        QVERIFY(std::is_sorted(left.rbegin(), left.rend()));
    }

    // Each take is checked as it comes back: the status line says what to do, in the warning
    // colour, while the take plays and after; the take is kept all the same.
    void qualityWarningsAfterRecording()
    {
        // The board cuts words at 2 s until the card sends the project's 1 s before recording.
        frmSettings->SetWordLength(2000);
        frmSettings->SendSettingsToBrik();
        frmSettings->SetWordLength(1000);
        const struct { const QByteArray &take; QString text; int pcmBytes; } expected[] = {
            {FQuiet, MsgQuiet, 2400}, {FClipped, MsgClipped, 2400}, {FLong, MsgCutOff, 16000}, {FClean, QString(), 2400}};
        RunShown([&] {
            for (const auto &e : expected) {
                QVERIFY(Hear(e.take));
                FRec->RecordButtonClick();
                QCOMPARE(FRec->PCMData().size(), e.pcmBytes);
                QVERIFY(FRec->IsRecorded());
                QVERIFY(ControlsEnabled());
                QCOMPARE(FRec->Waveform->Pcm(), FRec->PCMData());
                QVERIFY(FRec->Waveform->SpanEnd() > FRec->Waveform->SpanBegin());
                QCOMPARE(FRec->TakeWarning(), e.text);
                const QString during = FRec->InfoLabel->text();
                WaitForPlaybackEnd();
                QCOMPARE(FRec->InfoLabel->text(), e.text.isEmpty() ? MsgPlayed : e.text);
                if (!e.text.isEmpty())
                    QCOMPARE(during, e.text);
                QCOMPARE(FRec->InfoLabel->property("warning").toBool(), !e.text.isEmpty());
                VocoraTest::VerifyTextFits(FRec->InfoLabel);
            }
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
    }

    // A take that sounds like another command names it, with the distance and the project's
    // threshold; the command being recorded again is no other. The user can still save.
    void soundsLikeAnotherCommand()
    {
        const std::vector<int16_t> samples = Tone(50, 50, 8000, 50);
        TScriptedIntf intf;
        intf.Pcm = Raw(samples);
        intf.Size = uint32_t(intf.Pcm.size());
        const std::vector<uint8_t> pattern = voicefeatures::ComputeTemplate(samples, samples.size() * 2);
        intf.Template = QByteArray(reinterpret_cast<const char *>(pattern.data()), qsizetype(pattern.size()));
        TScriptedScope scope(&intf);
        int edited = -1;
        bool longName = false;
        FRec->SetOtherTemplates([&] {
            TRecordForm::TOtherCommands others;
            others.names = QStringList{QStringLiteral("Lights on"),
                                       longName ? QStringLiteral("The lights in the hall by the stairs to the cellar go off")
                                                : QStringLiteral("Lights off")};
            others.templates = {QByteArray(), intf.Template};
            others.editedIndex = edited;
            others.threshold = 15;
            return others;
        });
        const QString warning = QStringLiteral("Sounds like \"Lights off\" (distance 0, the board accepts up to 15): it may "
                                               "confuse them. Record again, or pick a more different word.");
        const int result = RunShown([&] {
            FRec->RecordButtonClick();
            QCOMPARE(FRec->InfoLabel->text(), warning);
            WaitForPlaybackEnd();
            QCOMPARE(FRec->InfoLabel->text(), warning);
            QVERIFY(FRec->InfoLabel->property("warning").toBool());
            VocoraTest::VerifyTextFits(FRec->InfoLabel);
            // A long name is shortened in its middle and the advice still fits.
            longName = true;
            FRec->RecordButtonClick();
            WaitForPlaybackEnd();
            QVERIFY2(FRec->InfoLabel->text().startsWith(QStringLiteral("Sounds like \"The lights")), qPrintable(FRec->InfoLabel->text()));
            QVERIFY(FRec->InfoLabel->text().contains(QChar(0x2026)));
            VocoraTest::VerifyTextFits(FRec->InfoLabel);
            // A poor take that also sounds like another command is told both, the advice a
            // size smaller so that it stays whole.
            longName = false;
            QVERIFY(!FRec->InfoLabel->property("dense").toBool());
            const QByteArray clean = intf.Pcm;
            intf.Pcm = Raw(Tone(50, 50, 60000, 50));
            FRec->RecordButtonClick();
            WaitForPlaybackEnd();
            QCOMPARE(FRec->InfoLabel->text(), MsgClipped + QLatin1Char(' ') + warning);
            QVERIFY(FRec->InfoLabel->property("dense").toBool());
            QVERIFY(FRec->InfoLabel->property("warning").toBool());
            VocoraTest::VerifyTextFits(FRec->InfoLabel);
            intf.Pcm = clean;
            // Recording "Lights off" again: it is no other command.
            edited = 1;
            FRec->RecordButtonClick();
            WaitForPlaybackEnd();
            QCOMPARE(FRec->InfoLabel->text(), MsgPlayed);
            QVERIFY(!FRec->InfoLabel->property("warning").toBool());
            QVERIFY(!FRec->InfoLabel->property("dense").toBool());
            QTest::keyClicks(FRec->CmdNameEdit, QStringLiteral("Lamp"));
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
        });
        FRec->SetOtherTemplates(nullptr);
        QCOMPARE(result, int(mrOk));
    }

    void transfers_data()
    {
        QTest::addColumn<int>("recordOk");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pcmOk");
        QTest::addColumn<int>("templateOk");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("frameLength");
        QTest::addColumn<int>("patternSize"); // -1: the attempt fails and the old pair stays
        // 400 bytes: 25 ms to play back.
        QTest::newRow("header 5 x 13") << 1 << 400 << 1 << 1 << 5 << 13 << 268;
        QTest::newRow("header fills the buffer") << 1 << 408 << 1 << 1 << 10 << 10 << 408;
        QTest::newRow("header claims more than the buffer") << 1 << 400 << 1 << 1 << 1000 << 1000 << -1;
        QTest::newRow("header one frame too many") << 1 << 400 << 1 << 1 << 10 << 10 << -1;
        QTest::newRow("negative frame count") << 1 << 400 << 1 << 1 << -1 << 13 << -1;
        QTest::newRow("negative frame length") << 1 << 400 << 1 << 1 << 13 << -4 << -1;
        QTest::newRow("product past 32 bits") << 1 << 400 << 1 << 1 << 0x40000000 << 0x40000000 << -1;
        QTest::newRow("product near 64 bits") << 1 << 400 << 1 << 1 << 0x7FFFFFFF << 0x7FFFFFFF << -1;
        QTest::newRow("record fails") << 0 << 400 << 1 << 1 << 5 << 13 << -1;
        QTest::newRow("PCM read fails") << 1 << 400 << 0 << 1 << 5 << 13 << -1;
        QTest::newRow("template read fails") << 1 << 400 << 1 << 0 << 5 << 13 << -1;
        QTest::newRow("size beyond the timeout") << 1 << 5 * 16000 + 2 << 1 << 1 << 50 << 13 << -1;
        QTest::newRow("size too small for a header") << 1 << 6 << 1 << 1 << 0 << 0 << -1;
    }
    void transfers()
    {
        QFETCH(int, recordOk);
        QFETCH(int, size);
        QFETCH(int, pcmOk);
        QFETCH(int, templateOk);
        QFETCH(int, frames);
        QFETCH(int, frameLength);
        QFETCH(int, patternSize);
        TScriptedIntf intf;
        intf.RecordOk = uint8_t(recordOk);
        intf.Size = uint32_t(size);
        intf.PcmOk = uint8_t(pcmOk);
        intf.TemplateOk = uint8_t(templateOk);
        intf.Pcm = QByteArray(size, '\x21');
        intf.Template = QByteArray(size, '\x5A');
        if (size >= 8) {
            PutU32(intf.Template, 0, uint32_t(frames));
            PutU32(intf.Template, 4, uint32_t(frameLength));
        }
        TScriptedScope scope(&intf);
        const QByteArray oldPcm(3200, '\x03');
        const QByteArray oldPattern(16, '\x04');
        FRec->SetPCMData(oldPcm);
        FRec->SetVoicePattern(oldPattern);
        RunShown([&] {
            FRec->RecordButtonClick();
            QCOMPARE(intf.Recordings, 1);
            QCOMPARE(intf.LastTimeout, 5u);
            QVERIFY(FRec->IsRecorded());
            QVERIFY(ControlsEnabled());
            if (patternSize < 0) {
                QCOMPARE(FRec->InfoLabel->text(), MsgFailed);
                QCOMPARE(FRec->PCMData(), oldPcm);
                QCOMPARE(FRec->VoicePattern(), oldPattern);
                QCOMPARE(TControlUtils::GetTag(FRec->PlayButton), 0);
            } else {
                QCOMPARE(FRec->PCMData(), intf.Pcm);
                QCOMPARE(FRec->VoicePattern(), intf.Template.left(patternSize));
                QCOMPARE(FRec->GetLength(), size * 1000 / 16000);
                WaitForPlaybackEnd();
            }
        });
    }

    // A settings page whose timeout holds no number: a clear message, not the end of the program.
    void unreadableTimeout()
    {
        frmSettings->SetTTW(7);
        TScriptedIntf intf;
        intf.Size = 4000;
        TScriptedScope scope(&intf);
        RunShown([&] {
            QString caption, message;
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                caption = DialogForm->LabelCaption->text();
                message = DialogForm->Message();
                ACard->SetModalResult(mrOk);
            });
            FRec->RecordButtonClick();
            QCOMPARE(caption, QStringLiteral("Recording failed"));
            QCOMPARE(message, QStringLiteral("Not valid ttw"));
            QCOMPARE(intf.Recordings, 0);
            QCOMPARE(FRec->InfoLabel->text(), MsgFailed);
            QCOMPARE(TControlUtils::GetTag(FRec->RecordButton), 0);
            QVERIFY(!FRec->Timer1->isActive());
            QCOMPARE(UnderPlayButton(), static_cast<QWidget *>(FRec->PlayButton));
            QVERIFY(FRec->IsModalRunning());
        });
    }

    void deviceNotReadyAndTheUserGivesUp()
    {
        TScriptedIntf intf;
        intf.Connected = false;
        TScriptedScope scope(&intf);
        RunShown([&] {
            VocoraTest::AnswerNextModal(mrClose); // the wait card
            FRec->RecordButtonClick();
            QCOMPARE(intf.Recordings, 0);
            QCOMPARE(int(FRec->RecordTry()), 0);
            QCOMPARE(FRec->InfoLabel->text(), MsgStart);
            QCOMPARE(TControlUtils::GetTag(FRec->RecordButton), 0);
            QVERIFY(!FRec->RecordButton->isChecked());
            QVERIFY(FRec->IsModalRunning());
        });
    }

    // Opening for an existing command: everything usable at once and the name ready for typing;
    // Enter with no name keeps the card open, letters go into the name.
    void nameAndSave()
    {
        FRec->TitleLabel->setText(QStringLiteral("Edit Voice Command"));
        FRec->SetPCMData(QByteArray(1600, '\x01'));
        const int result = RunShown([&] {
            QVERIFY(ControlsEnabled());
            // Its recording is on the waveform from the start.
            QCOMPARE(FRec->Waveform->Pcm(), QByteArray(1600, '\x01'));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(FRec->CmdNameEdit));
            QString caption, message;
            VocoraTest::OnNextModal([&](TCardForm *ACard) {
                caption = DialogForm->LabelCaption->text();
                message = DialogForm->Message();
                ACard->SetModalResult(mrOk);
            });
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
            QTRY_COMPARE(caption, QStringLiteral("Voice command name empty"));
            QCOMPARE(message, QStringLiteral("You can not leave voice command name empty."));
            QTRY_VERIFY(!DialogForm->IsModalRunning() && !DialogForm->IsClosing());
            QVERIFY(FRec->IsModalRunning());
            QCOMPARE(FRec->ModalResult(), int(mrNone));
            // "s" typed into the name is a letter of the name, not Save.
            QTest::keyClicks(FRec->CmdNameEdit, QStringLiteral("Lights"));
            QCOMPARE(FRec->CmdNameEdit->text(), QStringLiteral("Lights"));
            QVERIFY(FRec->IsModalRunning());
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Return);
        });
        QCOMPARE(result, int(mrOk));
        QCOMPARE(FRec->CmdNameEdit->text(), QStringLiteral("Lights"));
        QVERIFY(FRec->IsRecorded());
    }

    void settingsLinkThenShownAgain()
    {
        TScriptedIntf intf;
        intf.Size = 0;
        TScriptedScope scope(&intf);
        int result = RunShown([&] {
            FRec->RecordButtonClick();
            FRec->RecordButtonClick();
            QVERIFY(HintLineShown());
            QTest::mouseClick(FRec->SettingsLabel, Qt::LeftButton);
        });
        QCOMPARE(result, int(mrClose));
        QVERIFY(FRec->OpenSettings());
        result = RunShown([&] {
            QVERIFY(!FRec->OpenSettings());
            QCOMPARE(FRec->InfoLabel->text(), MsgStart);
            QVERIFY(HintLineHidden());
            QCOMPARE(int(FRec->RecordTry()), 0);
            // The count starts again: the next empty attempt is the first.
            FRec->RecordButtonClick();
            QCOMPARE(FRec->InfoLabel->text(), MsgNothingOnce);
            VocoraTest::TypeKey(FForm.get(), Qt::Key_Escape);
        });
        QCOMPARE(result, int(mrClose));
        QVERIFY(!FRec->OpenSettings());
    }

    void f1OpensTheRecordingTopic()
    {
        THelp help(QStringLiteral("Vocora.chm"));
        FRec->SetHelp(&help);
        RunShown([&] {
            VocoraTest::TypeKey(FForm.get(), Qt::Key_F1);
            QVERIFY(help.Viewer());
            QVERIFY(help.Viewer()->source().toString().endsWith(QStringLiteral("recording_command.htm")));
            QVERIFY(FRec->IsModalRunning());
        });
        help.CloseHelp();
        FRec->SetHelp(nullptr);
    }
};

QTEST_MAIN(TRecordTest)
#include "tst_record.moc"
