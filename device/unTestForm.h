#pragma once

#include "device/unVocoraIntf.h"
#include "model/unCommandList.h"
#include "ui/unCardForm.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class ISettingsValues;
class THelp;
class QLabel;
class QPlainTextEdit;
class QTimer;
class TVoiceCommand;

// The distance of the last utterance against the acceptance threshold: the bar fills up to the
// distance on a scale of twice the threshold, the mark is the threshold.
class TDistanceBar : public QWidget
{
public:
    explicit TDistanceBar(QWidget *AParent);
    void SetDistance(double ADistance, double AThreshold);  // ADistance < 0: none
    double Distance() const { return FDistance; }
    double Threshold() const { return FThreshold; }
    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    double FDistance = -1;
    double FThreshold = 15;
};

// One pin of the board as a lamp with its alias under it.
class TPinLamp : public QWidget
{
public:
    explicit TPinLamp(QWidget *AParent);
    void SetAlias(const QString &AAlias);
    QString Alias() const { return FAlias; }
    QString ShownText() const;  // the alias as it fits under the lamp
    void SetOn(bool AOn);
    bool IsOn() const { return FOn; }
    QSize sizeHint() const override { return {64, 40}; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QString FAlias;
    bool FOn = false;
};

// The card on which the user tries the uploaded project on the board: the board listens while
// the card is up, and the card shows the recognised command (or "not recognised") with its
// distance against the threshold, the 12 pins as lamps following the board, and a log of what
// the board reported over its interface. Esc or the close button stops the listening.
class TTestForm : public TCardForm
{
    Q_OBJECT
public:
    explicit TTestForm(QWidget *AOwner);
    ~TTestForm() override;

    // The open project's commands and settings, read when the card is shown (the settings must
    // outlive the card's showing).
    void SetProject(const TCommandList *ACommands, const ISettingsValues *ASettings);
    // This project was uploaded as it is now; the card shows it from then on (the first upload
    // may come before the card was ever shown).
    void NoteUpload(const TCommandList *ACommands, const ISettingsValues *ASettings);
    // The project differs from what was uploaded last (or nothing was uploaded this session).
    bool ProjectChangedSinceUpload() const;
    // The viewer F1 opens the card's topic in; without one the card opens a viewer of its own.
    void SetHelp(THelp *AHelp) { FHelp = AHelp; }

    QLabel *TitleLabel;
    QLabel *StaleLabel;
    QLabel *ResultLabel;
    QLabel *DistanceLabel;
    TDistanceBar *DistanceBar;
    std::array<TPinLamp *, 12> Lamps{};
    QPlainTextEdit *LogEdit;

protected:
    void FormShow() override;
    void FormClose() override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QByteArray ProjectStamp() const;
    void Poll();
    void Handle(const TListenEvent &AEvent);
    void AddLog(const QString &ALine);
    void StopListening();

    QPointer<const TCommandList> FCommands;
    const ISettingsValues *FSettings = nullptr;
    QByteArray FUploadedStamp;
    QTimer *FPoll;
    bool FListening = false;
    THelp *FHelp = nullptr;
    std::unique_ptr<THelp> FOwnHelp;
};

// The program's test card, registered by the main window; nothing in this folder reads it.
extern TTestForm *TestForm;
