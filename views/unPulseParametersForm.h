#pragma once

#include "ui/unCardForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The card in which the user sets a PULSE action's timing: the period T in milliseconds, the
// duty ratio D in percent and the repeat count N (0: for ever). It checks that the active time
// Th = T x D / 100 is at least 1 ms and warns when Th is not whole milliseconds. It never
// touches the model: the caller fills the fields with SetEdits and reads them after result 1.
class TPulseParamtersForm : public TCardForm
{
    Q_OBJECT
public:
    explicit TPulseParamtersForm(QWidget *AOwner);

    void SetEdits(const QString &ABase, const QString &ADuty, const QString &ANBase);

    // A field's value: its text as a signed 32-bit integer, 0 when empty; false when the text
    // is no such integer (too long for 32 bits).
    static bool ReadValue(const QLineEdit *AEdit, qint32 &AValue);
    // "FOREVER" for N 0, else T x N milliseconds as "mm:ss.zzz", the minutes wrapping at 60.
    static QString TotalDurationText(qint64 AT, qint64 AN);

    void UpdateTotalDuration();
    void D_EditChange();
    void SaveBtnClick();

    QLabel *TitleLabel;
    QLabel *pulse_Image;
    QLineEdit *T_Edit;
    QLineEdit *D_Edit;
    QLineEdit *N_Edit;
    QLabel *TotalTime_Label;
    QPushButton *SaveBtn;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QString FOldDValue;
};

// The program's pulse parameters card, while it exists: set by the main window that creates it
// and used there only; the windows below are handed the card.
extern TPulseParamtersForm *PulseParamtersForm;
