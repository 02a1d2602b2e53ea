#pragma once

#include "device/unUsbWait.h"
#include "ui/unCardForm.h"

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

// The one readiness test of every command that needs the board.
class TUsbWait
{
public:
    // True at once when the board is ready; otherwise shows the wait card and is true only
    // when it closed with 1.
    static bool UsbWaitReady();
};

// The program's wait card, while it exists.
extern TBrikWaitForm *BrikWaitForm;
