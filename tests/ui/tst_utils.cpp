// The shared user-interface pieces: validity checks, observers, hint geometry, status line,
// pressed buttons and the card animation.
#include "VocoraTestSupport.h"
#include "ui/unCardAnimation.h"
#include "ui/unCardForm.h"
#include "ui/unHelp.h"
#include "ui/unHintForm.h"
#include "ui/unListCombo.h"
#include "ui/unLook.h"
#include "ui/unObservers.h"
#include "ui/unUtils.h"

#include <QAbstractItemView>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <utility>

// A card that runs a step from the event loop as soon as it starts closing (inside its close
// animation), the moment a timer or a notification could ask for it again.
class TClosingProbeCard : public TCardForm
{
public:
    // Passes the same 331 x 178 size as the plain card below, so the two card tests differ only in
    // the closing hook.
    explicit TClosingProbeCard(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 178)) {}
    // Set by the test before it closes the card; while empty, FormClose behaves just as the base
    // class's does.
    std::function<void()> OnClosing;

protected:
    // Queues the step with a zero-delay timer tied to the card, so it runs on a later turn of the
    // event loop, after the base class has begun closing, and is dropped if the card is destroyed
    // first.
    void FormClose() override
    {
        if (OnClosing)
            QTimer::singleShot(0, this, [this] {
                // Once only: the step may show the card again, which closes again.
                if (auto step = std::exchange(OnClosing, nullptr))
                    step();
            });
        // Runs at once, before the queued step, so the step finds the card already closing.
        TCardForm::FormClose();
    }
};

// Each slot is a Qt Test function run in declaration order; a slot with a _data twin runs once per
// row that the twin adds.
class TUtilsTest : public QObject
{
    Q_OBJECT
private slots:
    // Applies the shared look once, before any test, so every test below draws and measures with
    // the same look.
    void initTestCase() { VocoraTest::ApplyLook(); }

    void validityChecks_data()
    {
        QTest::addColumn<int>("check"); // 0 file name, 1 file path, 2 voice command name
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The nine characters a file name may not hold; each becomes its own row, such as "name
        // with ?" checking "a?b".
        const QString bad = QStringLiteral("<>:\"/\\|?*");
        for (const QChar c : bad)
            QTest::addRow("name with %c", c.toLatin1()) << 0 << (QStringLiteral("a") + c + QStringLiteral("b")) << false;
        QTest::newRow("name empty") << 0 << QString() << false;
        // An empty name fails, yet one of spaces only passes: blank text is not treated as empty.
        QTest::newRow("name spaces only") << 0 << QStringLiteral("   ") << true;
        QTest::newRow("name plain") << 0 << QStringLiteral("Lights.v2 (kitchen)") << true;
        QTest::newRow("path drive colon slashes") << 1 << QStringLiteral("C:\\Users/me/Projects") << true;
        QTest::newRow("path unix") << 1 << QStringLiteral("/home/me/Vocora Projects") << true;
        QTest::newRow("path asterisk") << 1 << QStringLiteral("/home/*") << false;
        QTest::newRow("path question mark") << 1 << QStringLiteral("/home/a?") << false;
        // The long-path prefix fails, since its question mark is a forbidden character, while the
        // drive colon and mixed slashes above pass.
        QTest::newRow("path long prefix") << 1 << QStringLiteral("\\\\?\\C:\\long") << false;
        QTest::newRow("path quote") << 1 << QStringLiteral("/home/\"x\"") << false;
        QTest::newRow("path tab") << 1 << QStringLiteral("/home/a\tb") << false;
        QTest::newRow("path less-than") << 1 << QStringLiteral("/home/<a") << false;
        QTest::newRow("path bar") << 1 << QStringLiteral("/home/a|b") << false;
        QTest::newRow("path empty") << 1 << QString() << false;
        // Voice command names only need to be non-empty: a lone space and the file-name wildcards
        // both pass.
        QTest::newRow("command single space") << 2 << QStringLiteral(" ") << true;
        QTest::newRow("command any characters") << 2 << QStringLiteral("<*?>") << true;
        QTest::newRow("command empty") << 2 << QString() << false;
    }
    void validityChecks()
    {
        QFETCH(int, check);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Picks the check from the row's number: 0 names, 1 paths, anything else command names.
        const bool result = check == 0 ? TTextUtils::IsFileNameValid(text)
                          : check == 1 ? TTextUtils::IsFilePathValid(text)
                                       : TTextUtils::IsVoiceCmdNameValid(text);
        QCOMPARE(result, valid);
    }

    void observersAreNotifiedInOrderAndPerRegistration()
    {
        struct TRecorder : IMObserver {
            QStringList *Log;
            QString Name;
            void Notify(QObject *Sender) override { Log->append(Name + QLatin1Char(':') + Sender->objectName()); }
        };
        QStringList log;
        TRecorder a, b;
        a.Log = b.Log = &log;
        a.Name = QStringLiteral("a");
        b.Name = QStringLiteral("b");
        QObject subject;
        subject.setObjectName(QStringLiteral("page"));
        TMObserverList list;
        list.Register(&a);
        list.Register(&b);
        // Registering a twice is kept, not merged: the list holds a, b, a and notifies in that
        // order.
        list.Register(&a);
        list.NotifyAll(&subject);
        QCOMPARE(log, QStringList({"a:page", "b:page", "a:page"}));
        log.clear();
        list.Remove(&a); // the first occurrence only
        list.NotifyAll(&subject);
        // With the first a gone, b now comes first and the later a still fires.
        QCOMPARE(log, QStringList({"b:page", "a:page"}));
    }

    void hintGeometry()
    {
        // A control 100 wide at x 200 whose text measures 60: the balloon is 80 wide at 210,
        // directly under the control; its height leaves room for the callout.
        const QRect r = THintForm::HintGeometry(QPointF(200, 50), QSizeF(100, 30), QSizeF(60, 16));
        QCOMPARE(r, QRect(210, 80, 80, 16 + 10 + 10));
        // Halves round to whole pixels at the end.
        QCOMPARE(THintForm::HintGeometry(QPointF(0, 0), QSizeF(46, 21.5), QSizeF(10.4, 15.6)),
                 QRect(8, 22, 30, 36));
    }

    void hintShowsUnderItsControl()
    {
        QWidget window;
        window.resize(400, 300);
        auto *panel = new QWidget(&window);
        panel->setGeometry(20, 30, 300, 100);
        auto *button = new QPushButton(panel);
        button->setGeometry(180, 10, 100, 40);
        THintForm hint(&window);
        window.show();
        // The button sits at 180, 10 in a panel at 20, 30, so its position in the window adds up
        // to 200, 40.
        QCOMPARE(TControlUtils::GetControlPosition(button), QPoint(200, 40));
        hint.PrepareAndShow(button, QStringLiteral("Save project (Ctrl + S)"));
        QVERIFY(hint.isVisible());
        QCOMPARE(hint.Control(), button);
        const double textWidth = TTextUtils::GetTextWidth(hint.HintLabel());
        QVERIFY(textWidth > 0);
        // The balloon is the measured text width plus 20, rounded, as in hintGeometry.
        QCOMPARE(hint.width(), int(std::lround(textWidth)) + 20);
        // In screen coordinates: the window's client origin plus the control's position.
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        // 40 down plus the button's height of 40 puts the balloon's top 80 below the window's
        // origin.
        QCOMPARE(hint.y(), origin.y() + 80);
        // Centred on the button: its left 200 plus half its width 50, less half the balloon's
        // width.
        QCOMPARE(hint.x(), origin.x() + int(std::lround(200 + 50 - hint.width() / 2.0)));
        VocoraTest::VerifyHintOnScreen(&hint, button);
    }

    void hintStaysOnTheScreen_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<int>("arrowX");
        QTest::addColumn<bool>("arrowUp");
        // A balloon 80 x 36 under a control 100 x 30; the screen is 800 x 600.
        QTest::newRow("room everywhere: centred below") << QRect(200, 50, 100, 30) << QRect(210, 80, 80, 36) << 40 << true;
        // Wanted x is 20 - 40 = -20, so the balloon moves to 0 and its arrow, still under the
        // control's centre, sits 20 in.
        QTest::newRow("left edge: shifted right") << QRect(0, 50, 40, 30) << QRect(0, 80, 80, 36) << 20 << true;
        // Centre 790 wants x 750, which would end at 830, so the balloon moves to 720 and the
        // arrow to 790 - 720 = 70 along.
        QTest::newRow("right edge: shifted left") << QRect(780, 50, 20, 30) << QRect(720, 80, 80, 36) << 70 << true;
        // Below would end at 600 + 36 = 636, past the bottom, so the balloon goes above at 580 -
        // 36 = 544 with its arrow pointing down.
        QTest::newRow("bottom edge: flipped above") << QRect(200, 580, 100, 20) << QRect(210, 544, 80, 36) << 40 << false;
        // The centre at 797.5 would put the arrow 77.5 along; it stops at 70 instead, as in the
        // right-edge row.
        QTest::newRow("corner: arrow kept on the body") << QRect(795, 580, 5, 20) << QRect(720, 544, 80, 36) << 70 << false;
    }
    void hintStaysOnTheScreen()
    {
        QFETCH(QRect, control);
        QFETCH(QRect, placed);
        QFETCH(int, arrowX);
        QFETCH(bool, arrowUp);
        // The wanted rectangle comes from the same geometry as hintGeometry, for text 60 x 16,
        // before the screen limits it.
        const QRect wanted = THintForm::HintGeometry(control.topLeft(), control.size(), QSizeF(60, 16));
        // The control's rectangle is passed as well; the rows show it decides the flip above and
        // where the arrow points.
        const auto placement = THintForm::PlaceOnScreen(wanted, control, QRect(0, 0, 800, 600));
        QCOMPARE(placement.Geometry, placed);
        QCOMPARE(placement.ArrowX, arrowX);
        QCOMPARE(placement.ArrowUp, arrowUp);
    }

    void helpOpensBesideTheEditor_data()
    {
        QTest::addColumn<QRect>("editor");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("help");
        const QRect wide(0, 0, 1920, 1080), small(0, 0, 1280, 1024);
        // The editor ends at 842; a gap of 8 puts the help at 850, ending at 1490, inside 1920.
        QTest::newRow("room on the right") << QRect(438, 152, 404, 720) << wide << QRect(850, 152, 640, 720);
        QTest::newRow("centred on 1280: the side with more room, inside the screen")
            << QRect(438, 152, 404, 720) << small << QRect(640, 152, 640, 720);
        // No room right of 1904, so it goes left: 1500 - 8 - 640 = 852.
        QTest::newRow("editor at the right edge: on its left") << QRect(1500, 100, 404, 720) << wide << QRect(852, 100, 640, 720);
        // Screen coordinates need not start at 0: 2404 + 8 = 2412 on a screen starting at 1920.
        QTest::newRow("second screen") << QRect(2000, 300, 404, 720) << QRect(1920, 0, 1920, 1080)
                                       << QRect(2412, 300, 640, 720);
        // Top 500 plus 720 would pass 1024, so it moves up to 304 while x stays 100 + 404 + 8 =
        // 512.
        QTest::newRow("low editor: kept on the screen") << QRect(100, 500, 404, 720) << small << QRect(512, 304, 640, 720);
    }
    void helpOpensBesideTheEditor()
    {
        QFETCH(QRect, editor);
        QFETCH(QRect, screen);
        QFETCH(QRect, help);
        const QRect placed = THelp::GeometryBeside(editor, screen, QSize(640, 720));
        QCOMPARE(placed, help);
        // Each row must land fully inside its screen as well as at the exact spot.
        QVERIFY(screen.contains(placed));
    }

    void textSizeKeepsLayoutSettings()
    {
        QLabel label(QStringLiteral("Some text that would wrap"));
        label.setWordWrap(true);
        label.setAlignment(Qt::AlignRight);
        label.setMargin(3);
        double w, h;
        // GetTextSize reports through its two references; the checks after it make sure measuring
        // leaves wrapping and alignment as they were set.
        TTextUtils::GetTextSize(&label, w, h);
        QVERIFY(w > label.fontMetrics().horizontalAdvance(label.text()));
        QVERIFY(h >= label.fontMetrics().height());
        QVERIFY(label.wordWrap());
        QCOMPARE(label.alignment(), Qt::AlignRight);
    }

    // A drop-down's list is built when it first drops down, yet it looks as if it had always
    // been there: the box's font from the window's sheet, the current item in view.
    void dropDownListBuiltOnFirstDrop()
    {
        QWidget window;
        ApplyVocoraStyle(&window);
        window.resize(300, 200);
        auto *box = new TListCombo(&window);
        box->addItems({QStringLiteral("NONE"), QStringLiteral("ON"), QStringLiteral("OFF")});
        box->setCurrentIndex(2);
        box->setGeometry(10, 10, 150, 26);
        QAbstractItemView *made = nullptr;
        box->OnListViewMade = [&](QAbstractItemView *AView) { made = AView; };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No item view exists before the first drop, so the list really is built late.
        QVERIFY(!box->findChild<QAbstractItemView *>());
        box->showPopup();
        QVERIFY(made);
        // QTRY waits, since the popup may only show on a later turn of the event loop.
        QTRY_VERIFY(made->isVisible());
        // The late-built list must carry the box's font, the 13 pixels the window's sheet gives
        // it.
        QCOMPARE(made->font().pixelSize(), box->font().pixelSize());
        QCOMPARE(made->font().pixelSize(), 13);
        // The current item, index 2 set before showing, must be the list's current row.
        QCOMPARE(made->currentIndex().row(), 2);
        box->hidePopup();
        // A box sized before its first styling keeps the base class's own handling.
        QWidget styled;
        ApplyVocoraStyle(&styled);
        auto *sized = new TListCombo;
        sized->addItem(QStringLiteral("A rather long item"));
        // Measured before it has a parent or a sheet; joining the styled widget and polishing must
        // change the hint.
        const int before = sized->sizeHint().width();
        sized->setParent(&styled);
        sized->ensurePolished();
        QVERIFY(sized->sizeHint().width() != before);
    }

    // Boxes of one look group share a picture of themselves: it must be the picture the base
    // class would paint, and never one of another text or state.
    void boxesThatLookAlikeShareAPictureButNeverAStaleOne()
    {
        QWidget window;
        ApplyVocoraStyle(&window);
        window.resize(420, 200);
        // Each box gets the actionCombo property and, when grouped, the shared look group "test".
        const auto make = [&](int AX, int AY, int AIndex, bool AGrouped) {
            auto *box = new TListCombo(&window);
            box->setProperty("actionCombo", true);
            box->addItems({QStringLiteral("NONE"), QStringLiteral("ON"), QStringLiteral("PULSE")});
            box->setCurrentIndex(AIndex);
            box->setGeometry(AX, AY, 181, 24);
            // The focus frame would tell the first box from the others.
            box->setFocusPolicy(Qt::NoFocus);
            if (AGrouped)
                box->SetLookGroup(QStringLiteral("test"));
            return box;
        };
        TListCombo *first = make(10, 10, 0, true), *second = make(10, 50, 0, true), *other = make(10, 90, 1, true);
        TListCombo *plain = make(210, 10, 0, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto picture = [](QWidget *ABox) {
            // Converted to one format so that grabs compare pixel by pixel, whatever format grab
            // returns.
            return ABox->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // Drawn into a picture first, the rounded corners' edge pixels may round one level apart.
        const auto alike = [](const QImage &A, const QImage &B) {
            if (A.size() != B.size())
                return false;
            for (int y = 0; y < A.height(); ++y)
                for (int x = 0; x < A.width(); ++x) {
                    const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
                    // Compares the four 8-bit channels of each pixel and fails on any that differ
                    // by more than 2.
                    for (const int shift : {0, 8, 16, 24})
                        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
                            return false;
                }
            return true;
        };
        // Exact equality here: the second box reuses the first's picture, while the ungrouped box,
        // drawn by the base class, need only be alike.
        QCOMPARE(picture(second), picture(first));
        QVERIFY(alike(picture(first), picture(plain)));
        // The grouped box showing ON must not borrow the NONE picture.
        QVERIFY(!alike(picture(other), picture(first)));
        // Another text, the hover colour, a disabled box: each is drawn anew, not taken from the
        // picture of the box next to it.
        second->setCurrentIndex(2);
        QVERIFY(!alike(picture(second), picture(first)));
        plain->setCurrentIndex(2);
        QVERIFY(alike(picture(second), picture(plain)));
        plain->setCurrentIndex(0);
        // Hover is a dynamic property read by the style sheet, so the style is unpolished and
        // polished again to apply it.
        for (TListCombo *box : {first, plain}) {
            box->setProperty("hovered", true);
            box->style()->unpolish(box);
            box->style()->polish(box);
        }
        QVERIFY(alike(picture(first), picture(plain)));
        // A fresh grouped box at NONE that is not hovered must not match the hovered first box.
        QVERIFY(!alike(picture(first), picture(make(210, 50, 0, true))));
        other->setEnabled(false);
        plain->setCurrentIndex(1);
        plain->setEnabled(false);
        plain->setProperty("hovered", false);
        plain->style()->unpolish(plain);
        plain->style()->polish(plain);
        // Both disabled, at ON and not hovered, the grouped box must match the ungrouped one.
        QVERIFY(alike(picture(other), picture(plain)));
    }

    void statusLabelTwoParts()
    {
        QWidget status;
        auto *t1 = new QLabel(&status);
        t1->setObjectName(QStringLiteral("text1"));
        auto *t2 = new QLabel(&status);
        t2->setObjectName(QStringLiteral("text2"));
        // SetText finds the two parts by their object names, text1 and text2.
        TStatusLabel::SetText(&status, QStringLiteral("Uploading"), QStringLiteral("45 %"), true);
        QString a, b;
        TStatusLabel::GetText(&status, a, b);
        QCOMPARE(a, QStringLiteral("Uploading"));
        QCOMPARE(b, QStringLiteral("45 %"));
        // An absent second part empties it; the fade ends fully opaque.
        TStatusLabel::SetText(&status, QStringLiteral("Uploaded !"));
        TStatusLabel::GetText(&status, a, b);
        QCOMPARE(b, QString());
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(status.graphicsEffect());
        QVERIFY(effect);
        // QTRY polls the fade started by SetText until it settles at full opacity.
        QTRY_COMPARE(effect->opacity(), 1.0);
        // A look without the parts is skipped, not a crash.
        QWidget bare;
        TStatusLabel::SetText(&bare, QStringLiteral("x"), QStringLiteral("y"), true);
        // Both calls must simply return: one widget lacks the named labels, the other is null.
        TStatusLabel::SetText(nullptr, QStringLiteral("x"));
    }

    void pressedStateAndBorderColours()
    {
        // A null button is accepted and ignored.
        TButtonUtils::SetButtonPressedState(nullptr, true, 1);
        QPushButton button;
        TButtonUtils::SetButtonPressedState(&button, true, 1);
        QVERIFY(button.isChecked());
        // The third argument becomes the button's tag and follows each call.
        QCOMPARE(TControlUtils::GetTag(&button), 1);
        TButtonUtils::SetButtonPressedState(&button, false, 0);
        QVERIFY(!button.isChecked());
        QCOMPARE(TControlUtils::GetTag(&button), 0);

        TEditUtils::SetEditBorderColor(nullptr, Qt::red);
        TButtonUtils::SetButtonBorderColor(&button, QColor(0xFFFF0000));
        // The border colour set on the button reads back through the edit helper, and a second
        // call replaces it.
        QCOMPARE(TEditUtils::GetEditBorderColor(&button), QColor(0xFFFF0000));
        TButtonUtils::SetButtonBorderColor(&button, QColor(0xFF00FF00));
        QCOMPARE(TEditUtils::GetEditBorderColor(&button), QColor(0xFF00FF00));
        // The border the user sees takes the colour, the control keeps its style.
        button.resize(80, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Pixel 40, 0 is the middle of the top edge, where the border is drawn; QTRY lets the
        // repaint arrive.
        QTRY_COMPARE(button.grab().toImage().pixelColor(40, 0), QColor(0xFF00FF00));
        // The colour reaches the border without a style sheet being set on the button.
        QVERIFY(button.styleSheet().isEmpty());
    }

    void cardGrowsToItsHomeAndResultComesAfterClose()
    {
        QWidget window(nullptr, Qt::Window);
        window.resize(404, 720);
        TCardForm card(&window, QSize(331, 178));
        window.show();
        QWidget *bg = card.BackgroundPanel();
        QRect seenGeometry;
        qreal seenOpacity = -1;
        // The handler runs while exec below is still inside its event loop; it checks the card and
        // then answers it.
        VocoraTest::OnNextModal([&](TCardForm *ACard) {
            // The card has grown to its home once its stand-in picture is gone.
            QTRY_VERIFY(ACard->DialogPanel()->graphicsEffect() == nullptr);
            auto *fade = qobject_cast<QGraphicsOpacityEffect *>(bg->graphicsEffect());
            // The background is dimmed to 0.7 once the grow animation has finished.
            QTRY_COMPARE(fade->opacity(), 0.7);
            seenGeometry = ACard->geometry();
            seenOpacity = fade->opacity();
            QCOMPARE(ACard->DialogPanel()->pos(), DialogHomePosition);
            ACard->SetModalResult(mrYes);
        });
        // exec returns only after the card has closed, handing back the answer set inside the
        // handler.
        QCOMPARE(card.exec(), int(mrYes));
        // The card covers the whole 404 x 720 window while it is up.
        QCOMPARE(seenGeometry, QRect(0, 0, 404, 720));
        QCOMPARE(seenOpacity, 0.7);
        QVERIFY(!card.isVisible());
        QCOMPARE(card.DialogPanel()->pos(), DialogHomePosition);
        // No card stays the active modal once exec has returned.
        QCOMPARE(TCardForm::ActiveModal(), nullptr);
    }

    void cardAskedAgainWhileClosing()
    {
        // A timer asks the same card again while it is still shrinking away: both callers
        // get their own answers and nothing stays stuck.
        QWidget window(nullptr, Qt::Window);
        window.resize(404, 720);
        TClosingProbeCard card(&window);
        window.show();
        int inner = -1;
        bool innerAnswered = false;
        bool wasClosing = false;
        // The step runs from the event loop while the card shrinks away after the outer answer,
        // and opens the same card again.
        card.OnClosing = [&] {
            wasClosing = card.IsClosing();
            VocoraTest::OnNextModal([&](TCardForm *AAgain) {
                innerAnswered = true;
                AAgain->SetModalResult(mrYes);
            });
            // Nested exec on the card that is still closing; its own handler answers Yes.
            inner = card.exec();
        };
        // The outer exec is answered No, which starts the close and so queues the step.
        VocoraTest::AnswerNextModal(mrNo);
        QCOMPARE(card.exec(), int(mrNo));
        // inner is set only once the nested exec returns, which may take the close and reopen
        // animations, hence the five-second wait.
        QTRY_COMPARE_WITH_TIMEOUT(inner, int(mrYes), 5000);
        QVERIFY(wasClosing);
        QVERIFY(innerAnswered);
        QTRY_VERIFY(!card.isVisible());
        // After both answers, no card is left mid-animation or waiting.
        QVERIFY(!TCardForm::AnyCardBusy());
    }
};

// Generates main, which builds the application the widgets need and runs each slot of TUtilsTest.
QTEST_MAIN(TUtilsTest)
#include "tst_utils.moc"
