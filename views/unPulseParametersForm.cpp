/*
 * Builds the card from three digit-only fields, T, D and N, laid out in a grid, with a
 * total-duration label and a save button. Typing in T or N refreshes the total at once. D is
 * checked only when its editing ends, and falls back to FOldDValue, so SetEdits must run before
 * the card is shown. Enter in a field moves the focus on towards the save button. SaveBtnClick
 * turns T and D into the active time Th and sets the modal result from it; Escape closes the card
 * and S saves.
 */
#include "views/unPulseParametersForm.h"

#include "ui/unArt.h"
#include "ui/unDialogForm.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TPulseParamtersForm *PulseParamtersForm = nullptr;

namespace {
QLabel *Text(QWidget *AParent, const QString &AText)
{
    auto *label = new QLabel(AText, AParent);
    label->setProperty("pulseText", true);
    return label;
}

// A field's text can be ten digits that still do not fit 32 bits, such as 9999999999; ReadValue
// then returns false and the handlers treat the field as unreadable.
QLineEdit *Field(QWidget *AParent, const QString &AName)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(AName);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(110);
    // Ten digits hold every signed 32-bit value; longer texts could only overflow.
    edit->setMaxLength(10);
    return edit;
}
} // namespace

TPulseParamtersForm::TPulseParamtersForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 352))
{
    setObjectName(QStringLiteral("PulseParamtersForm"));
    DialogPanel()->setObjectName(QStringLiteral("PulsParamtersPanel"));
    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(8);

    TitleLabel = new QLabel(QStringLiteral("PULSE parameters"), card);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    pulse_Image = new QLabel(card);
    pulse_Image->setObjectName(QStringLiteral("pulse_Image"));
    pulse_Image->setPixmap(TArt::Pixmap(QStringLiteral(":/pictures/pulse.svg"), QSize(260, 70)));
    pulse_Image->setAlignment(Qt::AlignCenter);

    auto *rows = new QWidget(card);
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    T_Edit = Field(rows, QStringLiteral("T_Edit"));
    D_Edit = Field(rows, QStringLiteral("D_Edit"));
    N_Edit = Field(rows, QStringLiteral("N_Edit"));
    // Each table entry fills one grid row: the name in column 0, its meaning in column 1 (the
    // stretching column), the field in column 2 and the unit in column 3.
    const struct { const char *name, *meaning; QLineEdit *edit; const char *unit; } table[] = {
        {"T", "(period) =", T_Edit, "ms"},
        {"D", "(duty ratio) =", D_Edit, "%"},
        {"N", "(repeat) = ", N_Edit, "times"},
    };
    for (int row = 0; row < 3; ++row) {
        auto *name = Text(rows, QString::fromLatin1(table[row].name));
        name->setProperty("pulseName", true);
        grid->addWidget(name, row, 0);
        grid->addWidget(Text(rows, QString::fromLatin1(table[row].meaning)), row, 1);
        grid->addWidget(table[row].edit, row, 2);
        grid->addWidget(Text(rows, QString::fromLatin1(table[row].unit)), row, 3);
        // The card's own eventFilter sees every key pressed in the three fields before the field
        // itself does.
        table[row].edit->installEventFilter(this);
    }
    grid->setColumnStretch(1, 1);

    auto *total = new QWidget(card);
    auto *totalRow = new QHBoxLayout(total);
    totalRow->setContentsMargins(0, 4, 0, 0);
    totalRow->addWidget(Text(total, QStringLiteral("Total duration:")));
    TotalTime_Label = new QLabel(total);
    TotalTime_Label->setObjectName(QStringLiteral("TotalTime_Label"));
    totalRow->addWidget(TotalTime_Label, 1);

    SaveBtn = new QPushButton(QStringLiteral("Save && Close"), card);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setAutoDefault(true);
    connect(SaveBtn, &QPushButton::clicked, this, &TPulseParamtersForm::SaveBtnClick);

    column->addWidget(TitleLabel);
    column->addWidget(pulse_Image);
    column->addWidget(rows);
    column->addWidget(total);
    column->addStretch(1);
    column->addWidget(SaveBtn, 0, Qt::AlignRight);
    // Keeps the base card's close button stacked above the widgets just added to the card.
    CloseButton()->raise();

    // textEdited fires only for the user's typing, so the setText calls in SetEdits and in the
    // handlers never call back into UpdateTotalDuration.
    connect(T_Edit, &QLineEdit::textEdited, this, &TPulseParamtersForm::UpdateTotalDuration);
    connect(N_Edit, &QLineEdit::textEdited, this, &TPulseParamtersForm::UpdateTotalDuration);
    connect(D_Edit, &QLineEdit::editingFinished, this, &TPulseParamtersForm::D_EditChange);
}

void TPulseParamtersForm::SetEdits(const QString &ABase, const QString &ADuty, const QString &ANBase)
{
    T_Edit->setText(ABase);
    D_Edit->setText(ADuty);
    N_Edit->setText(ANBase);
    // The caller's value is the one to fall back to.
    FOldDValue = ADuty;
}

// Empty text reads as 0 and counts as success. Any other text goes through toInt, which fails on
// text too large for qint32.
bool TPulseParamtersForm::ReadValue(const QLineEdit *AEdit, qint32 &AValue)
{
    if (AEdit->text().isEmpty()) {
        AValue = 0;
        return true;
    }
    bool ok = false;
    AValue = AEdit->text().toInt(&ok);
    return ok;
}

// For example, T 1500 and N 50 give 75000 ms, shown as 01:15.000. T 1000 and N 3700 give 3700000
// ms, which wraps past the hour to 100000 ms, shown as 01:40.000. The separator is "." when the
// locale's time format uses a dot, and ":" otherwise.
QString TPulseParamtersForm::TotalDurationText(qint64 AT, qint64 AN)
{
    if (AN == 0)
        return QStringLiteral("FOREVER");
    // In 64 bits: T and N each fit 32 bits, so their product cannot overflow here.
    const qint64 total = AT * AN;
    const qint64 ms = ((total % 3600000) + 3600000) % 3600000; // hours are not shown
    const QString separator = QLocale().timeFormat().contains(QLatin1Char('.')) ? QStringLiteral(".") : QStringLiteral(":");
    return QStringLiteral("%1%2%3.%4")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// A field that is empty or unreadable is given its default text, 100 for T and 0 for N; the label
// is then computed from the values read before that reset.
void TPulseParamtersForm::UpdateTotalDuration()
{
    qint32 t = 0, n = 0;
    if (!ReadValue(T_Edit, t) || T_Edit->text().isEmpty()) {
        if (!T_Edit->text().isEmpty())
            t = 0; // too long for 32 bits: counts as nothing, like an empty field
        T_Edit->setText(QStringLiteral("100"));
    }
    if (!ReadValue(N_Edit, n) || N_Edit->text().isEmpty()) {
        if (!N_Edit->text().isEmpty())
            n = 0;
        N_Edit->setText(QStringLiteral("0"));
    }
    TotalTime_Label->setText(TotalDurationText(t, n));
}

// An empty field first becomes "50". Any text that is unreadable or outside 0 to 100, such as
// "150", goes back to the last accepted text, and whatever text remains becomes the new fallback.
void TPulseParamtersForm::D_EditChange()
{
    if (D_Edit->text().isEmpty())
        D_Edit->setText(QStringLiteral("50"));
    qint32 d = 0;
    if (!ReadValue(D_Edit, d) || d < 0 || d > 100)
        D_Edit->setText(FOldDValue);
    FOldDValue = D_Edit->text();
}

// Th is D times T divided by 100 in whole milliseconds. For example, T 15 and D 5 give p = 75 and
// Th = 0, which shows the error and keeps the card open. T 150 and D 33 give p = 4950 with
// remainder 50, which warns that Th is rounded to 49 ms.
void TPulseParamtersForm::SaveBtnClick()
{
    qint32 d = 0, t = 0;
    const bool readable = ReadValue(D_Edit, d) && ReadValue(T_Edit, t);
    // In 64 bits: a long period times a duty ratio must not wrap into a small or negative Th.
    const qint64 p = qint64(d) * qint64(t);
    if (!readable || p / 100 < 1) {
        DialogForm->SetDialog(QStringLiteral("Error"), QStringLiteral("Active state time (Th) cannot be smaller than 1 ms."),
                              {dbOK});
        DialogForm->exec();
        // mrNone leaves the card open so that the user can correct the values.
        SetModalResult(mrNone);
    } else if (p % 100 != 0) {
        DialogForm->SetDialog(QStringLiteral("Warning"),
                              QStringLiteral("Active state time (Th) will be rounded to %1 ms.").arg(p / 100), {dbOK});
        SetModalResult(DialogForm->exec() == mrOk ? mrOk : mrNone);
    } else {
        SetModalResult(mrOk);
    }
    // The action list stays suspended behind the message card: suspensions nest, so the
    // message card's return to normal only undoes its own.
}

// Filling the total also restores the default T and N texts if those fields are empty. T gets the
// focus with its text selected, so typing replaces it.
void TPulseParamtersForm::FormShow()
{
    TCardForm::FormShow();
    UpdateTotalDuration();
    T_Edit->setFocus();
    T_Edit->selectAll();
}

void TPulseParamtersForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrClose);
        return;
    }
    // This is reached only for keys that no field consumed; the fields' filter drops letters, so
    // an S typed in a field does not save.
    if (AEvent->text().toUpper() == QLatin1String("S")) {
        SaveBtnClick();
        return;
    }
    TCardForm::keyPressEvent(AEvent);
}

// Enter moves the focus from T to D to N to the save button, and checks D before leaving it.
// Printable keys other than 0 to 9 are consumed; editing and navigation keys pass through to the
// field.
bool TPulseParamtersForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress && (AWatched == T_Edit || AWatched == D_Edit || AWatched == N_Edit)) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QWidget *next = AWatched == T_Edit ? static_cast<QWidget *>(D_Edit)
                            : AWatched == D_Edit ? static_cast<QWidget *>(N_Edit)
                                                 : static_cast<QWidget *>(SaveBtn);
            if (AWatched == D_Edit)
                D_EditChange();
            next->setFocus();
            return true;
        }
        const QString typed = key->text();
        if (!typed.isEmpty() && typed.front().isPrint()
            && !(typed.front() >= QLatin1Char('0') && typed.front() <= QLatin1Char('9')))
            return true; // only the digits 0 to 9
    }
    return TCardForm::eventFilter(AWatched, AEvent);
}
