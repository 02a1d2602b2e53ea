#pragma once

#include "device/unUsbWait.h"
#include "ui/unCardForm.h"

#include <functional>

class QLabel;
class QTimer;
class TBusyIndicator;

// The card that asks for the board and waits for it, polling once a second. Result 1: the
// board is ready; 8 (close button) or 2 (Esc): the user gave up.
class TBrikWaitForm : public TCardForm
{
    Q_OBJECT
public:
    TBrikWaitForm(QWidget *AOwner, IWait *AWait);
    ~TBrikWaitForm() override;

    void SetWaitIntf(IWait *AWaitI) { FWaitIntf = AWaitI; }
    IWait *WaitIntf() const { return FWaitIntf; }
    // AimgIndx 0 shows the request to plug the board in, any other the ambient-noise picture.
    void SetMessages(const QString &AHeader, const QString &AMessage, int imgIndx);
    // True at once when the board is ready; otherwise shows the card and is true only when it
    // closed with 1.
    bool WaitUntilReady();

    QLabel *HeaderLabel;
    QLabel *MessageLabel;
    QLabel *Image1;
    QLabel *Image2;
    TBusyIndicator *AniIndicator1;
    QTimer *PollingTimer;

protected:
    void FormShow() override;
    void FormClose() override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void PollingTimerTimer();

    IWait *FWaitIntf;
};

// The one readiness test of every command that needs the board. The main window sets it (to
// its wait card's WaitUntilReady); without one nothing is ready, so that no command reaches a
// board nobody asked for.
class TUsbWait
{
public:
    static bool UsbWaitReady();
    static void SetReadyCheck(std::function<bool()> ACheck);
};

// The program's wait card, registered by the main window; nothing in this folder reads it.
extern TBrikWaitForm *BrikWaitForm;
