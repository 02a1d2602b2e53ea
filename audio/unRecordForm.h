#pragma once

#include "ui/unCardForm.h"

#include <QByteArray>
#include <QList>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class ISettingsValues;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class THelp;
class TSound;
class TWaveformView;

// The card in which the user records a voice command through the board, hears it back, names
// it and saves it. The caller sets the title and the name (and, for an existing command, the
// recording) before exec(); result 1: saved under CmdNameEdit's text; 8: closed, or left
// through the settings link when OpenSettings() is true. The owner hands it the project's
// settings, the call that sends them to the board and the board's readiness test.
class TRecordForm : public TCardForm
{
    Q_OBJECT
public:
    static constexpr int CardWidth = 330;
    static constexpr int CardHeight = 401;
    static constexpr int PcmBytesPerSecond = 16000;

    explicit TRecordForm(QWidget *AOwner);
    ~TRecordForm() override;

    QByteArray PCMData() const { return FPCMData; }
    // Stores a copy, marks the recording held and enables the controls that need one.
    void SetPCMData(const QByteArray &AData);
    QByteArray VoicePattern() const { return FVoicePattern; }
    void SetVoicePattern(const QByteArray &AData) { FVoicePattern = AData; }
    bool IsRecorded() const { return FIsRecorded; }
    void SetIsRecorded(bool AValue) { FIsRecorded = AValue; }
    bool OpenSettings() const { return FOpenSettings; }
    // The current attempt's recording interval, in milliseconds.
    int VoiceRecordingInterval() const { return FVoiceRecordingIntervalMs; }
    void SetVoiceRecordingInterval(int AMs) { FVoiceRecordingIntervalMs = AMs; }
    // The recording's length in milliseconds.
    int GetLength() const;
    uint8_t RecordTry() const { return FrecordTry; }
    // The help viewer F1 opens; without one the card keeps a viewer of its own.
    void SetHelp(THelp *AHelp) { FHelp = AHelp; }
    // The open project's settings (the recording timeout); without them a new project's.
    void SetSettings(const ISettingsValues *ASettings) { FSettings = ASettings; }
    // Sends the project's settings to the board before each recording (its word length cuts
    // the word).
    void SetSendSettings(std::function<void()> ASend) { FSendSettings = std::move(ASend); }
    // True when the board is ready, after asking for it if need be; TUsbWait's by default.
    void SetReadyCheck(std::function<bool()> ACheck) { FReadyCheck = std::move(ACheck); }
    // The names of the project's commands, so that saving under one of them asks first (the
    // export then has to tell their constants apart). The name the card was opened with (the
    // edited command's own) is no other command's.
    void SetNamesInUse(std::function<QStringList()> ANames) { FNamesInUse = std::move(ANames); }
    // The command name among ANames that AName repeats (letter case aside), skipping one
    // occurrence of AOwnName; empty when none does.
    static QString NameTaken(const QString &AName, QStringList ANames, const QString &AOwnName);

    // The project's other commands, so that a take that sounds like one of them is named.
    struct TOtherCommands
    {
        QStringList names;
        QList<QByteArray> templates; // in the order of names
        int editedIndex = -1;        // the command being recorded again; -1 for a new one
        double threshold = 15;       // the project's acceptance threshold
    };
    void SetOtherTemplates(std::function<TOtherCommands()> AOthers) { FOtherTemplates = std::move(AOthers); }
    // What the status line says about the take held, from its recording on: how to record it
    // better, or the command it sounds like; empty when there is nothing to say.
    QString TakeWarning() const { return FTakeWarning; }

    // The playback in progress, if any.
    TSound *SoundThread() const { return FSoundThread.get(); }

    // "ss.zzz" of AMs without its last character: seconds and hundredths.
    static QString TimeText(qint64 AMs);

    void RecordButtonClick();
    void PlayButtonClick();
    void SaveButtonClick();
    void CloseButtonClick();
    void SettingsLabelClick();
    void Timer1Timer();

    QWidget *TopPanel;
    QLabel *TitleLabel;
    QPushButton *RecordButton;
    QPushButton *PlayButton;
    TWaveformView *Waveform;
    QLabel *InfoLabel;
    QLabel *InfoLabel2;
    QLabel *SettingsLabel;
    QLineEdit *CmdNameEdit;
    QWidget *BottomPanel;
    QPushButton *SaveButton;
    QWidget *DisableLayout;
    QTimer *Timer1;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    bool Busy() const;
    // The project's recording timeout; ESettingsError when its setting holds none.
    int32_t RecordingTimeoutSeconds() const;
    void SetControlsEnabled(bool AEnabled);
    // The record flow between pressing and releasing the button; true when a recording came.
    bool Record();
    // Runs the board's recording off the UI thread while this thread's events go on, so the
    // countdown keeps running; returns when the board has answered.
    bool RunRecordCommand(uint32_t ATimeoutSeconds, uint32_t &APcmSize);
    void ShowError(const QString &AText);
    // The status line; AWarning gives it the warning colour.
    void SetStatus(const QString &AText, bool AWarning = false);
    // The held take on the waveform, its word marked.
    void ShowTake();
    // The advice for a take just recorded: its quality first, then a command it sounds like.
    QString CheckTake() const;
    // The advice when the take sounds like another command; empty when it does not.
    QString SoundsLike() const;

    uint8_t FrecordTry = 0;
    int FVoiceRecordingIntervalMs = 0;
    QElapsedTimer FStartTime;
    std::unique_ptr<TSound> FSoundThread;
    QByteArray FPCMData;
    QByteArray FVoicePattern;
    bool FIsRecorded = false;
    bool FOpenSettings = false;
    THelp *FHelp = nullptr;
    std::unique_ptr<THelp> FOwnHelp;
    const ISettingsValues *FSettings = nullptr;
    std::function<void()> FSendSettings;
    std::function<bool()> FReadyCheck;
    std::function<QStringList()> FNamesInUse;
    std::function<TOtherCommands()> FOtherTemplates;
    QString FTakeWarning;
    QString FNameAtShow;
};

// The program's recording card, registered by the main window; nothing in this folder reads it.
extern TRecordForm *RecordForm;
