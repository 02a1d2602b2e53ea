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
#include "ui/unObservers.h"
#include "views/unActionListItem.h"
#include "views/unPulseParametersForm.h"
#include "views/unVoiceCommandForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Notes each notification, after whatever else the test notes.
struct TRecordingObserver : IMObserver {
    explicit TRecordingObserver(QStringList &AHeard) : Heard(AHeard) {}
    QStringList &Heard;
    void Notify(QObject *ASender) override
    {
        if (qobject_cast<TActionListItem *>(ASender))
            Heard << QStringLiteral("observer");
    }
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

    // The row of pin APin and its controls, found by name as a test of the window would.
    static TActionListItem *RowNamed(const TVoiceCommandForm &APage, int APin)
    {
        auto *row = APage.findChild<TActionListItem *>(QStringLiteral("ActionListItem%1").arg(APin));
        if (!row)
            qFatal("no row %d", APin);
        return row;
    }
    static QComboBox *ActionListNamed(const TVoiceCommandForm &APage, int APin)
    {
        return RowNamed(APage, APin)->findChild<QComboBox *>(QStringLiteral("FAction"));
    }
    static QToolButton *PulseButtonNamed(const TVoiceCommandForm &APage, int APin)
    {
        return RowNamed(APage, APin)->findChild<QToolButton *>(QStringLiteral("PulseButton"));
    }
    // A row makes its pulse button when PULSE is first shown: without one it shows none.
    static bool PulseButtonShown(const TVoiceCommandForm &APage, int APin)
    {
        const QToolButton *button = PulseButtonNamed(APage, APin);
        return button && button->isVisible();
    }
    static void ShowPage(TVoiceCommandForm &APage)
    {
        ApplyVocoraStyle(&APage);
        APage.resize(APage.VoiceCommandLayout->size());
        APage.show();
        APage.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&APage));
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
            TActionListItem *row = RowNamed(page, i);
            QCOMPARE(row, page.Row(i));
            QCOMPARE(row->y(), 30 * i);
            QCOMPARE(row->height(), 30);
            QCOMPARE(row->ActionComboText(), QStringLiteral("NONE"));
            QCOMPARE(row->AliasLabelText(), QStringLiteral("IO%1").arg(i + 1));
            QVERIFY(row->PulseButton()->isHidden());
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

    // The aliases the page is handed stay with its pins whichever command it shows, and a new
    // command's page shows them too; bad indexes are ignored.
    void aliasesHandedStayWithThePins()
    {
        TVoiceCommandForm page;
        page.SetAlias(QStringLiteral("Pump"), 2);
        page.SetAlias(QStringLiteral("ignored"), -1);
        page.SetAlias(QStringLiteral("ignored"), TVoiceCommandForm::RowCount);
        TVoiceCommand lamp, fan;
        page.ShowCommand(&lamp);
        page.ShowCommand(&fan);
        QCOMPARE(RowNamed(page, 2)->AliasLabelText(), QStringLiteral("Pump"));
        page.SetDefaultValues(1);
        QCOMPARE(RowNamed(page, 2)->AliasLabelText(), QStringLiteral("Pump"));
        page.ShowCommand(nullptr);
        QCOMPARE(RowNamed(page, 2)->AliasLabelText(), QStringLiteral("Pump"));
        QCOMPARE(RowNamed(page, 3)->AliasLabelText(), QStringLiteral("IO4"));
        QCOMPARE(page.Alias(2), QStringLiteral("Pump"));
    }

    // Choosing an action in a row's list (by mouse or by key) is announced by the row with its
    // row and code, and by the page with what the action was. Filling the rows from a command
    // announces nothing.
    void rowsAnnounceTheUsersChoice()
    {
        TVoiceCommandForm page;
        ShowPage(page);
        TVoiceCommand command;
        command.GetAction(2).SetActCode(acOn);
        QSignalSpy rowChosen(RowNamed(page, 4), &TActionListItem::ActionChosen);
        QSignalSpy pageEdited(&page, &TVoiceCommandForm::ActionEdited);
        QSignalSpy pageChosen(&page, &TVoiceCommandForm::ActionChosen);
        page.ShowCommand(&command);
        QCOMPARE(RowNamed(page, 2)->ActionComboText(), QStringLiteral("ON"));
        QCOMPARE(rowChosen.count() + pageEdited.count() + pageChosen.count(), 0);

        // PULSE from the list dropped down with a click: its last item, taken with Enter.
        QComboBox *list = ActionListNamed(page, 4);
        QTest::mouseClick(list, Qt::LeftButton);
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_End);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY(!list->view()->isVisible());
        QCOMPARE(rowChosen.count(), 1);
        QCOMPARE(rowChosen.at(0), (QList<QVariant>{4, int(acPulse)}));
        QCOMPARE(pageEdited.at(0), (QList<QVariant>{4, int(acNone), int(acPulse)}));
        QCOMPARE(pageChosen.at(0), (QList<QVariant>{4, int(acPulse)}));
        // The page announces the choice; the project's history changes the command.
        QCOMPARE(command.GetAction(4).GetActCode(), int32_t(acNone));
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
            QCOMPARE(PulseButtonShown(page, i), i == 4);

        // OFF in row 2 from the keyboard: Down from ON.
        QComboBox *row2 = ActionListNamed(page, 2);
        row2->setFocus();
        QTest::keyClick(row2, Qt::Key_Down);
        QCOMPARE(pageEdited.last(), (QList<QVariant>{2, int(acOn), int(acOff)}));
        QCOMPARE(command.GetAction(2).GetActCode(), int32_t(acOn));

        // Another command: its rows are filled silently, the pulse button follows its actions.
        TVoiceCommand other;
        other.GetAction(7).SetActCode(acPulse);
        const int edits = pageEdited.count();
        page.ShowCommand(&other);
        QCOMPARE(pageEdited.count(), edits);
        QCOMPARE(rowChosen.count(), 1);
        for (int i = 0; i < TVoiceCommandForm::RowCount; ++i)
            QCOMPARE(PulseButtonShown(page, i), i == 7);
        QCOMPARE(command.GetAction(4).GetActCode(), int32_t(acNone)); // the first command is left alone
    }

    // A row handed the card: Esc changes and announces nothing; Save announces T, D and N for that
    // row's action, announces the timing before and after, and then notifies the observers.
    void pulseTimingOfOneRow()
    {
        TVoiceCommandForm page;
        ShowPage(page);
        page.SetHintForm(FForm->HintForm);
        page.SetPulseForm(Pulse());
        TVoiceCommand command;
        command.GetAction(4).SetActCode(acPulse);
        page.ShowCommand(&command);
        TActionListItem *row = RowNamed(page, 4);
        QStringList heard;
        TRecordingObserver observer(heard);
        row->RegisterObserver(&observer);
        std::vector<std::pair<TVoiceActionTime, TVoiceActionTime>> saved;
        connect(row, &TActionListItem::TimingSaved, &page,
                [&](const TVoiceActionTime &ABefore, const TVoiceActionTime &AAfter) {
                    saved.emplace_back(ABefore, AAfter);
                    heard << QStringLiteral("signal");
                });
        QList<int> editedRows;
        connect(&page, &TVoiceCommandForm::TimingEdited, &page,
                [&](int ARow, const TVoiceActionTime &, const TVoiceActionTime &) { editedRows << ARow; });

        // Esc: nothing changes, nobody hears of it.
        const TVoiceActionTime before = command.GetAction(4).GetActTime();
        VocoraTest::PressKeyInNextModal(Qt::Key_Escape);
        QTest::mouseClick(PulseButtonNamed(page, 4), Qt::LeftButton);
        QCOMPARE(command.GetAction(4).GetActTime(), before);
        QVERIFY(saved.empty());
        QVERIFY(editedRows.isEmpty());
        QVERIFY(heard.isEmpty());

        // Saved: T 250, D 40, N 3 in this row's action only.
        VocoraTest::OnNextModal([this](TCardForm *ACard) {
            QCOMPARE(ACard, Pulse());
            QCOMPARE(Pulse()->T_Edit->text(), QStringLiteral("100")); // the row's timing, handed over
            Type(Pulse()->T_Edit, QStringLiteral("250"));
            Type(Pulse()->D_Edit, QStringLiteral("40"));
            Type(Pulse()->N_Edit, QStringLiteral("3"));
            QTest::mouseClick(ACard->findChild<QPushButton *>(QStringLiteral("SaveBtn")), Qt::LeftButton);
        });
        QTest::mouseClick(PulseButtonNamed(page, 4), Qt::LeftButton);
        // Announced, not stored: the project's history stores it.
        QCOMPARE(command.GetAction(4).GetActTime(), before);
        QCOMPARE(saved.size(), size_t(1));
        const TVoiceActionTime after = saved[0].second;
        QCOMPARE(after.base, 250u);
        QCOMPARE(after.duty, 40u);
        QCOMPARE(after.nbase, 3u);
        QCOMPARE(command.GetAction(5).GetActTime(), TVoiceActionTime{});
        QCOMPARE(saved[0].first, before);
        QCOMPARE(editedRows, QList<int>{4});
        QCOMPARE(heard, (QStringList{QStringLiteral("signal"), QStringLiteral("observer")}));

        // Another action hides the button; the timing stays.
        QComboBox *list = ActionListNamed(page, 4);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        QVERIFY(PulseButtonNamed(page, 4)->isHidden());
        QCOMPARE(command.GetAction(4).GetActTime(), before);
        row->RemoveObserver(&observer);
    }

    // A row that has not been handed a card uses the card of the window it is shown in; one it
    // has been handed comes first.
    void pulseCardHandedOrOfTheWindow()
    {
        QWidget host;
        host.resize(460, 620);
        ApplyVocoraStyle(&host);
        auto *hostCard = new TPulseParamtersForm(&host);
        auto *page = new TVoiceCommandForm(&host);
        host.show();
        TVoiceCommand command;
        command.GetAction(0).SetActCode(acPulse);
        page->ShowCommand(&command);
        TCardForm *shown = nullptr;
        for (TPulseParamtersForm *expected : {hostCard, Pulse()}) {
            if (expected == Pulse())
                page->SetPulseForm(Pulse());
            shown = nullptr;
            VocoraTest::OnNextModal([&shown](TCardForm *ACard) {
                shown = ACard;
                ACard->SetModalResult(mrClose);
            });
            QTest::mouseClick(PulseButtonNamed(*page, 0), Qt::LeftButton);
            QCOMPARE(shown, expected);
        }
        // Alone, with no card anywhere, the button does nothing.
        TVoiceCommandForm lone;
        lone.ShowCommand(&command);
        QVERIFY(!lone.Row(0)->PulseForm());
        lone.Row(0)->PulseButtonClick();
        QCOMPARE(command.GetAction(0).GetActTime(), TVoiceActionTime{});
    }

    // The row draws its alias itself, as the window's sheet draws the row texts it styles: the
    // same pixels as such a label, grey and, while hovered, white.
    void aliasLooksLikeTheSheetsRowText()
    {
        QWidget host;
        host.resize(460, 620);
        ApplyVocoraStyle(&host);
        auto *page = new TVoiceCommandForm(&host);
        page->SetAlias(QStringLiteral("Pump & valve"), 3);
        auto *label = new QLabel(QStringLiteral("Pump & valve"), &host);
        label->setProperty("actionRowText", true);
        label->setGeometry(TActionListItem::AliasRect().translated(0, 560));
        host.show();
        TActionListItem *row = page->Row(3);
        const auto pixels = [](QWidget *AWidget, const QRect &ARect) {
            QImage image(ARect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            AWidget->render(&image, QPoint(), QRegion(ARect), QWidget::RenderFlags());
            return image;
        };
        for (const bool hovered : {false, true}) {
            row->ChangeTextColor(hovered);
            label->setProperty("hovered", hovered);
            label->style()->unpolish(label);
            label->style()->polish(label);
            QCOMPARE(pixels(row, TActionListItem::AliasRect()), pixels(label, label->rect()));
        }
    }

    // Hovering a row lights it and whitens its texts; leaving greys them again. The page's
    // buttons show their hints.
    void hoverAndHints()
    {
        TVoiceCommandForm page;
        ShowPage(page);
        page.SetHintForm(FForm->HintForm);
        TActionListItem *row = RowNamed(page, 7);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(row, &enter);
        QVERIFY(row->IsLit());
        // The highlight shows under the row's texts.
        const QPoint edge(2, 2);
        QCOMPARE(row->grab().toImage().pixelColor(edge), QColor::fromRgba(TActionListItem::HighlightColor));
        QCOMPARE(row->AliasTextColor(), QColor(Qt::white));
        QCOMPARE(row->Action()->palette().color(QPalette::Text), QColor(Qt::white));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QVERIFY(!row->IsLit());
        QVERIFY(row->grab().toImage().pixelColor(edge) != QColor::fromRgba(TActionListItem::HighlightColor));
        QCOMPARE(row->AliasTextColor(), QColor(0xB8B8B8));
        QCOMPARE(row->Action()->palette().color(QPalette::Text), QColor(0xB8B8B8));

        for (const auto &[name, text] : {std::pair<const char *, QString>{"PlayButton", "Play recorded command"},
                                         {"EditButton", "Edit voice command (Ctrl + E)"},
                                         {"DeleteButton", "Delete voice command (Ctrl + Del)"}}) {
            auto *button = page.findChild<QToolButton *>(QString::fromLatin1(name));
            QVERIFY(button);
            QCoreApplication::sendEvent(button, &enter);
            QCOMPARE(FForm->HintForm->HintLabel()->text(), text);
            VocoraTest::VerifyHintOnScreen(FForm->HintForm, button);
            QCoreApplication::sendEvent(button, &leave);
        }
    }
};

QTEST_MAIN(TCommandPageTest)
#include "tst_commandpage.moc"
