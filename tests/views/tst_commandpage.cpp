// The pulse parameters card and the voice command page with its action rows, inside the main
// window as the user meets them.
#include "VocoraTestSupport.h"
#include "app/unMainForm.h"
#include "model/unVoiceCommand.h"
#include "ui/unActionList.h"
#include "ui/unCardForm.h"
#include "ui/unDialogForm.h"
#include "ui/unHintForm.h"
#include "ui/unLook.h"
#include "views/unActionListItem.h"
#include "views/unPulseParametersForm.h"
#include "views/unVoiceCommandForm.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
struct TCountingObserver : IMObserver {
    int Count = 0;
    void Notify(QObject *) override { ++Count; }
};
} // namespace

class TCommandPageTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TdRVocoraMainForm> FForm;
    TPulseParamtersForm *Pulse() const { return FForm->PulseParamtersForm; }

    static void Type(QLineEdit *AEdit, const QString &AText)
    {
        AEdit->setFocus();
        AEdit->selectAll();
        QTest::keyClicks(AEdit, AText);
    }

private slots:
    void initTestCase()
    {
        VocoraTest::ApplyLook();
        FForm = VocoraTest::ShowMainForm();
    }
    void cleanupTestCase() { FForm.reset(); }

    void totalDuration_data()
    {
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("n");
        QTest::addColumn<QString>("total");
        QTest::newRow("T 1000 N 1") << "1000" << "1" << "00:01.000";
        QTest::newRow("N 0: for ever") << "250" << "0" << "FOREVER";
        QTest::newRow("T 1500 N 50") << "1500" << "50" << "01:15.000";
        QTest::newRow("past an hour wraps") << "100000" << "40" << "06:40.000";
        // 4 x 10^18 ms in 64 bits, not a wrapped 32-bit product: 6 min 40 s past the last hour.
        QTest::newRow("beyond 32 bits: no overflow") << "2000000000" << "2000000000" << "06:40.000";
    }
    void totalDuration()
    {
        QFETCH(QString, t);
        QFETCH(QString, n);
        QFETCH(QString, total);
        Pulse()->SetEdits(t, QStringLiteral("50"), n);
        Pulse()->UpdateTotalDuration();
        QCOMPARE(Pulse()->TotalTime_Label->text(), total);
    }

    // Saving checks Th = T x D / 100: at least 1 ms, and a warning when it is not whole.
    void saving_data()
    {
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("message"); // the card's caption, or empty for none
        QTest::addColumn<int>("answer");      // to the message card
        QTest::addColumn<int>("result");
        QTest::newRow("T 1000 D 50: saved") << "1000" << "50" << "" << 0 << int(mrOk);
        QTest::newRow("T 3 D 50: warned, OK saves") << "3" << "50" << "Warning" << int(mrOk) << int(mrOk);
        QTest::newRow("T 3 D 50: warned, closed stays") << "3" << "50" << "Warning" << int(mrClose) << int(mrClose);
        QTest::newRow("T 1 D 50: refused") << "1" << "50" << "Error" << int(mrOk) << int(mrClose);
        QTest::newRow("D 0: refused") << "1000" << "0" << "Error" << int(mrOk) << int(mrClose);
        QTest::newRow("T x D past 32 bits: saved, no wrap") << "2000000000" << "100" << "" << 0 << int(mrOk);
    }
    void saving()
    {
        QFETCH(QString, t);
        QFETCH(QString, d);
        QFETCH(QString, message);
        QFETCH(int, answer);
        QFETCH(int, result);
        Pulse()->SetEdits(t, d, QStringLiteral("1"));
        QString seen, text;
        bool suspendedBehind = false;
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            if (!message.isEmpty()) {
                VocoraTest::OnNextModal([&, ACard](TCardForm *AMessage) {
                    seen = FForm->DialogForm->LabelCaption->text();
                    text = FForm->DialogForm->Message();
                    VocoraTest::AfterActiveCardCloses(ACard, [&, ACard] {
                        suspendedBehind = FForm->VocoraActionList->IsSuspended();
                        if (ACard->IsModalRunning())
                            ACard->SetModalResult(mrClose); // stayed open: leave it
                    });
                    AMessage->SetModalResult(answer);
                });
            }
            Pulse()->SaveBtn->click();
        });
        QCOMPARE(Pulse()->exec(), result);
        QCOMPARE(seen, message);
        if (message == QLatin1String("Warning"))
            QCOMPARE(text, QStringLiteral("Active state time (Th) will be rounded to 1 ms."));
        if (message == QLatin1String("Error"))
            QCOMPARE(text, QStringLiteral("Active state time (Th) cannot be smaller than 1 ms."));
        if (!message.isEmpty() && result != mrOk)
            QVERIFY(suspendedBehind); // the window's commands stay dead behind the card
        QVERIFY(!FForm->VocoraActionList->IsSuspended());
        // The values are kept as typed.
        QCOMPARE(Pulse()->T_Edit->text(), t);
        QCOMPARE(Pulse()->D_Edit->text(), d);
    }

    void keyboard()
    {
        Pulse()->SetEdits(QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("0"));
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            QCOMPARE(QApplication::focusWidget(), Pulse()->T_Edit);
            QTest::keyClicks(Pulse()->T_Edit, QStringLiteral("x-1.5")); // only digits go in
            QCOMPARE(Pulse()->T_Edit->text(), QStringLiteral("15"));
            QTest::keyClick(Pulse()->T_Edit, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), Pulse()->D_Edit);
            // 150 % is refused when committed: the last accepted value comes back.
            Pulse()->D_Edit->selectAll();
            QTest::keyClicks(Pulse()->D_Edit, QStringLiteral("150"));
            QTest::keyClick(Pulse()->D_Edit, Qt::Key_Return);
            QCOMPARE(Pulse()->D_Edit->text(), QStringLiteral("50"));
            QCOMPARE(QApplication::focusWidget(), Pulse()->N_Edit);
            // Emptying N while typing gives 0 and FOREVER.
            Pulse()->N_Edit->selectAll();
            QTest::keyClick(Pulse()->N_Edit, Qt::Key_Backspace);
            QCOMPARE(Pulse()->N_Edit->text(), QStringLiteral("0"));
            QCOMPARE(Pulse()->TotalTime_Label->text(), QStringLiteral("FOREVER"));
            QTest::keyClick(Pulse()->N_Edit, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), Pulse()->SaveBtn);
            // The main window's commands are dead behind the card.
            QVERIFY(FForm->VocoraActionList->IsSuspended());
            VocoraTest::TypeKey(ACard, Qt::Key_Escape);
        });
        QCOMPARE(Pulse()->exec(), int(mrClose));
    }

    void pageRowsAndLength()
    {
        TVoiceCommandForm page;
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i) {
            QCOMPARE(page.Row(i)->y(), 30 * i);
            QCOMPARE(page.Row(i)->height(), 30);
            QCOMPARE(page.Row(i)->ActionComboText(), QStringLiteral("NONE"));
            QVERIFY(page.Row(i)->PulseButton()->isHidden());
        }
        QCOMPARE(page.Row(0)->Action()->count(), 5);
        page.SetLength(1560);
        QCOMPARE(page.LengthEdit->text(), QStringLiteral("01.56"));
        page.SetLength(59999);
        QCOMPARE(page.LengthEdit->text(), QStringLiteral("59.99"));
        page.SetLength(999);
        QCOMPARE(page.LengthEdit->text(), QStringLiteral("00.99"));
        page.SetLength(0);
        QCOMPARE(page.LengthEdit->text(), QStringLiteral("00.00"));
        QVERIFY(!page.LengthEdit->isEnabled());
        QVERIFY(!page.IndexEdit->isEnabled());
        page.SetDefaultValues(3);
        QCOMPARE(page.IndexEdit->text(), QStringLiteral("3"));
        QCOMPARE(page.LengthEdit->text(), QStringLiteral("0"));
        QCOMPARE(page.Row(11)->AliasLabelText(), QStringLiteral("IO12"));
    }

    // A command handed to the page: choosing PULSE shows that row's button only; saving the
    // card stores the timing in that row's action and notifies; Esc changes and notifies nothing.
    void pulseTimingOfOneRow()
    {
        TVoiceCommandForm page;
        ApplyVocoraStyle(&page);
        page.SetHintForm(FForm->HintForm);
        page.resize(page.VoiceCommandLayout->size());
        page.show();
        TVoiceCommand command;
        command.GetAction(2).SetActCode(acOn);
        page.ShowCommand(&command);
        QCOMPARE(page.Row(2)->ActionComboText(), QStringLiteral("ON"));
        QSignalSpy chosen(&page, &TVoiceCommandForm::ActionChosen);
        TCountingObserver observer;
        page.Row(4)->RegisterObserver(&observer);
        page.Row(4)->Action()->setCurrentIndex(4);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(command.GetAction(4).GetActCode(), int32_t(acPulse));
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
            QCOMPARE(page.Row(i)->PulseButton()->isVisible(), i == 4);

        // Esc: nothing changes, nobody hears of it.
        const TVoiceActionTime before = command.GetAction(4).GetActTime();
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        page.Row(4)->PulseButton()->click();
        QCOMPARE(command.GetAction(4).GetActTime(), before);
        QCOMPARE(observer.Count, 0);

        // Saved: T 250, D 40, N 3 in this row's action only.
        VocoraTest::OnNextModal([this](TCardForm *) {
            QCOMPARE(Pulse()->T_Edit->text(), QStringLiteral("100")); // the row's timing, handed over
            Type(Pulse()->T_Edit, QStringLiteral("250"));
            Type(Pulse()->D_Edit, QStringLiteral("40"));
            Type(Pulse()->N_Edit, QStringLiteral("3"));
            Pulse()->SaveBtn->click();
        });
        page.Row(4)->PulseButton()->click();
        QCOMPARE(command.GetAction(4).GetActTime().base, 250u);
        QCOMPARE(command.GetAction(4).GetActTime().duty, 40u);
        QCOMPARE(command.GetAction(4).GetActTime().nbase, 3u);
        QCOMPARE(command.GetAction(5).GetActTime(), TVoiceActionTime{});
        QCOMPARE(observer.Count, 1);

        // Another action hides the button; the timing stays.
        page.Row(4)->Action()->setCurrentIndex(1);
        QVERIFY(page.Row(4)->PulseButton()->isHidden());
        QCOMPARE(command.GetAction(4).GetActTime().base, 250u);

        // Hovering a row lights it and whitens its texts; leaving greys them again.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(page.Row(7), &enter);
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(page.Row(7)->SelRect()->graphicsEffect())->opacity(), 1.0);
        QCOMPARE(page.Row(7)->Alias()->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(page.Row(7)->Action()->palette().color(QPalette::Text), QColor(Qt::white));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(page.Row(7), &leave);
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(page.Row(7)->SelRect()->graphicsEffect())->opacity(), 0.0);
        QCOMPARE(page.Row(7)->Alias()->palette().color(QPalette::WindowText), QColor(0xB8B8B8));
        QCOMPARE(page.Row(7)->Action()->palette().color(QPalette::Text), QColor(0xB8B8B8));

        // The page's hints.
        for (const auto &[button, text] : {std::pair<QWidget *, QString>{page.PlayButton, "Play recorded command"},
                                           {page.EditButton, "Edit voice command (Ctrl + E)"},
                                           {page.DeleteButton, "Delete voice command (Ctrl + Del)"}}) {
            QCoreApplication::sendEvent(button, &enter);
            QCOMPARE(FForm->HintForm->HintLabel()->text(), text);
            VocoraTest::VerifyHintOnScreen(FForm->HintForm, button);
            QCoreApplication::sendEvent(button, &leave);
        }
        page.Row(4)->RemoveObserver(&observer);
    }
};

QTEST_MAIN(TCommandPageTest)
#include "tst_commandpage.moc"
