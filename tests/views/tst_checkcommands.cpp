// "Check commands" on its own: the heat map's colours as drawn, its hover texts, and the card's
// list of risky pairs with its re-record buttons, following the project's changes.
#include "VocoraTestSupport.h"
#include "model/unCommandList.h"
#include "model/unProjectSettings.h"
#include "model/unVoiceCommand.h"
#include "views/unCheckCommandsForm.h"
#include "views/unCommandHeatMap.h"

#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <cstring>
#include <limits>
#include <random>

namespace {

std::unique_ptr<TVoiceCommand> Command(const QString &AName, const QByteArray &ATemplate)
{
    auto command = std::make_unique<TVoiceCommand>();
    command->SetName(AName);
    command->SetVoicePattern(ATemplate);
    command->SetLength(1000);
    return command;
}

commandcheck::TMatrix Matrix(int ACount)
{
    commandcheck::TMatrix matrix(ACount);
    for (int i = 0; i < ACount; ++i)
        matrix.SetUsable(i, true);
    return matrix;
}

// Collects the regions a widget repaints.
class TPaintWatch : public QObject
{
public:
    TPaintWatch(QWidget *AWidget, QRegion *APainted) : FPainted(APainted) { AWidget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            *FPainted += static_cast<QPaintEvent *>(AEvent)->region();
        return false;
    }

private:
    QRegion *FPainted;
};

} // namespace

class TCheckCommandsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> FOwner;
    TCommandList *FList = nullptr;
    TProjectSettings *FSettings = nullptr;
    TCheckCommandsForm *FCard = nullptr;
    QList<int> FRerecorded;

    // Shows the card modally, runs AWhileUp on it, then closes it.
    void WhileShown(const std::function<void()> &AWhileUp)
    {
        VocoraTest::OnNextModal([this, AWhileUp](TCardForm *ACard) {
            QCOMPARE(ACard, FCard);
            AWhileUp();
            ACard->SetModalResult(mrClose);
        });
        FCard->exec();
    }

private slots:
    void initTestCase() { VocoraTest::ApplyLook(); }

    void init()
    {
        FOwner = std::make_unique<QWidget>();
        FOwner->resize(404, 720);
        FList = new TCommandList(FOwner.get());
        FSettings = new TProjectSettings(FOwner.get());
        FCard = new TCheckCommandsForm(FOwner.get());
        FCard->SetProject(FList, FSettings);
        FRerecorded.clear();
        FCard->SetRerecord([this](int APos) { FRerecorded << APos; });
        FOwner->show();
        QVERIFY(QTest::qWaitForWindowExposed(FOwner.get()));
    }

    void cleanup() { FOwner.reset(); }

    // Threshold 15, margin 3: a pair is risky up to 18 inclusive, as the board accepts a word at
    // exactly its threshold; above, the nearer the brighter; the diagonal stays blank.
    void heatMapColours_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("kind");
        QTest::newRow("same") << 0.0 << int(TCommandHeatMap::TCell::Risky);
        QTest::newRow("at threshold") << 15.0 << int(TCommandHeatMap::TCell::Risky);
        QTest::newRow("at threshold plus margin") << 18.0 << int(TCommandHeatMap::TCell::Risky);
        QTest::newRow("just outside") << 18.1 << int(TCommandHeatMap::TCell::Safe);
        QTest::newRow("far") << 80.0 << int(TCommandHeatMap::TCell::Safe);
        QTest::newRow("lengths too far apart") << std::numeric_limits<double>::infinity()
                                                << int(TCommandHeatMap::TCell::Safe);
    }

    void heatMapColours()
    {
        QFETCH(double, distance);
        QFETCH(int, kind);
        TCommandHeatMap map;
        map.resize(240, 200);
        commandcheck::TMatrix matrix = Matrix(3);
        matrix.Set(0, 1, distance);
        matrix.Set(0, 2, 40);
        matrix.Set(1, 2, 40);
        map.SetData({QStringLiteral("Lights on"), QStringLiteral("Lights off"), QStringLiteral("Open door")}, matrix, 15,
                    3);
        QCOMPARE(int(map.CellKind(0, 1)), kind);
        QCOMPARE(int(map.CellKind(1, 0)), kind);
        const QColor colour = map.CellColor(0, 1);
        if (kind == int(TCommandHeatMap::TCell::Risky))
            QCOMPARE(colour, TCommandHeatMap::WarningColor);
        else
            QVERIFY(colour != TCommandHeatMap::WarningColor);
        // Nearer pairs outside the range stand out more than far ones.
        if (kind == int(TCommandHeatMap::TCell::Safe) && distance < 40)
            QVERIFY(colour.lightness() > map.CellColor(0, 2).lightness());
        QCOMPARE(int(map.CellKind(1, 1)), int(TCommandHeatMap::TCell::Diagonal));
        QVERIFY(!map.CellColor(1, 1).isValid());

        // What is drawn is what the map says it draws.
        const QImage image = map.grab().toImage();
        const QRect cell = map.CellRect(0, 1);
        QVERIFY(!cell.isEmpty());
        QCOMPARE(image.pixelColor(cell.center()), colour);
        QCOMPARE(image.pixelColor(map.CellRect(1, 0).center()), colour);
        QVERIFY(image.pixelColor(map.CellRect(1, 1).center()) != TCommandHeatMap::WarningColor);
        QCOMPARE(map.CellAt(cell.center()), QPoint(1, 0));
    }

    // A command without a usable template: its row and column grey, and said so when hovered.
    // Hovering a pair names both commands and their distance against the threshold.
    void hoverTexts()
    {
        TCommandHeatMap map;
        map.resize(260, 220);
        commandcheck::TMatrix matrix = Matrix(3);
        matrix.Set(0, 1, 11);
        matrix.SetUsable(2, false);
        map.SetData({QStringLiteral("Lights on"), QStringLiteral("Lights off"), QStringLiteral("3rd floor")}, matrix, 15,
                    3);
        QCOMPARE(map.CellToolTip(0, 1), QStringLiteral("Lights on / Lights off: 11 (the board accepts up to 15)"));
        QCOMPARE(map.CellToolTip(1, 0), QStringLiteral("Lights off / Lights on: 11 (the board accepts up to 15)"));
        QCOMPARE(map.CellToolTip(2, 0),
                 QStringLiteral("3rd floor / Lights on: not compared, \"3rd floor\" has no usable recording"));
        QCOMPARE(map.CellColor(2, 0), TCommandHeatMap::UnusableColor);
        QCOMPARE(map.CellToolTip(1, 1), QString());
        matrix.Set(0, 1, std::numeric_limits<double>::infinity());
        map.SetData({QStringLiteral("Lights on"), QStringLiteral("Lights off"), QStringLiteral("3rd floor")}, matrix,
                    12.5, 3);
        QCOMPARE(map.CellToolTip(0, 1), QStringLiteral("Lights on / Lights off: too different in length to be confused"));
        matrix.Set(0, 1, 11.26);
        map.SetData({QStringLiteral("Lights on"), QStringLiteral("Lights off"), QStringLiteral("3rd floor")}, matrix,
                    12.5, 3);
        QCOMPARE(map.CellToolTip(0, 1), QStringLiteral("Lights on / Lights off: 11.3 (the board accepts up to 12.5)"));

        // The mouse resting on the cell shows that text.
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QPoint at = map.CellRect(0, 1).center();
        QMouseEvent move(QEvent::MouseMove, at, map.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map, &move);
        QCOMPARE(map.HoveredCell(), QPoint(1, 0));
        QHelpEvent help(QEvent::ToolTip, at, map.mapToGlobal(at));
        QCoreApplication::sendEvent(&map, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Lights on / Lights off: 11.3 (the board accepts up to 12.5)"));
        QToolTip::hideText();
    }

    // A hundred commands still fit the card: small cells without labels, each reachable by the
    // mouse, the last one inside the map.
    void manyCommandsFit()
    {
        TCommandHeatMap map;
        map.resize(290, 230);
        QStringList names;
        for (int i = 0; i < 100; ++i)
            names << QStringLiteral("command %1").arg(i);
        map.SetData(names, Matrix(100), 15, 3);
        QVERIFY(!map.LabelsShown());
        const QRect last = map.CellRect(99, 99);
        QVERIFY(map.rect().contains(last));
        QCOMPARE(map.CellAt(map.CellRect(42, 7).center()), QPoint(7, 42));
        QVERIFY(map.CellToolTip(42, 7).startsWith(QStringLiteral("command 42 / command 7: ")));
    }

    // More commands than the map has pixels: a pixel shows the worst of its cells, so the one
    // risky pair among far ones is always drawn, and hovering its pixel names it.
    void riskyPairSeenAmongMany_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("450, inside") << 450 << 137 << 301;
        QTest::newRow("450, beside the diagonal") << 450 << 211 << 212;
        QTest::newRow("450, at the end") << 450 << 448 << 449;
        QTest::newRow("1000, at the start") << 1000 << 0 << 3;
        QTest::newRow("201, a cell just under a pixel") << 201 << 57 << 58;
    }

    void riskyPairSeenAmongMany()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, second);
        TCommandHeatMap map;
        map.resize(202, 202);
        commandcheck::TMatrix matrix = Matrix(count);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("command %1").arg(i);
            for (int j = i + 1; j < count; ++j)
                matrix.Set(i, j, 90);
        }
        matrix.Set(first, second, 4);
        map.SetData(names, matrix, 15, 3);
        const QImage image = map.grab().toImage();
        for (const QPoint cell : {QPoint(second, first), QPoint(first, second)}) {
            const QRect where = map.CellRect(cell.y(), cell.x());
            QVERIFY(!where.isEmpty());
            QVERIFY(map.rect().contains(where));
            QCOMPARE(image.pixelColor(where.center()), TCommandHeatMap::WarningColor);
            // Either way round, the pixel names the pair.
            const QPoint hovered = map.CellAt(where.center());
            QVERIFY(hovered == cell || hovered == cell.transposed());
        }
        // Nothing else turns risky on the way down to pixels.
        int risky = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                risky += image.pixelColor(x, y) == TCommandHeatMap::WarningColor ? 1 : 0;
        QCOMPARE(risky, map.CellRect(first, second) == map.CellRect(second, first) ? 1 : 2);
    }

    // Moving over the map repaints the cells the hover leaves and enters (and their labels),
    // not the whole map.
    void hoverRepaintsOnlyWhatChanges_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("300 commands") << 300;
        QTest::newRow("6 with labels") << 6;
    }

    void hoverRepaintsOnlyWhatChanges()
    {
        QFETCH(int, count);
        TCommandHeatMap map;
        map.resize(290, 230);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("command %1").arg(i);
        map.SetData(names, Matrix(count), 15, 3);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QCOMPARE(map.LabelsShown(), count < 10);
        QRegion painted;
        TPaintWatch watch(&map, &painted);
        const auto hover = [&map](int ARow, int AColumn) {
            const QPoint at = map.CellRect(ARow, AColumn).center();
            QMouseEvent move(QEvent::MouseMove, at, map.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&map, &move);
        };
        hover(1, 2);
        QTRY_VERIFY(!painted.isEmpty());
        painted = QRegion();
        hover(count - 1, 0);
        QCOMPARE(map.HoveredCell(), QPoint(0, count - 1));
        QTRY_VERIFY(!painted.isEmpty());
        QVERIFY(painted.contains(map.CellRect(count - 1, 0).center()));
        QVERIFY(painted.contains(map.CellRect(1, 2).center()));
        QVERIFY(!painted.contains(map.CellRect(count / 2, count / 3).center()));
        if (map.LabelsShown())
            QVERIFY(painted.intersects(map.RowLabelRect(count - 1)));
        long area = 0;
        for (const QRect &r : painted)
            area += long(r.width()) * r.height();
        QVERIFY2(area * 2 < long(map.width()) * map.height(), qPrintable(QString::number(area)));
    }

    // Names that differ only at their end keep both ends, beside the map and on the buttons;
    // the full name is one hover away.
    void longNamesShortenedInTheMiddle()
    {
        const QString on = QStringLiteral("Switch the kitchen lights on");
        const QString off = QStringLiteral("Switch the kitchen lights off");
        TCommandHeatMap map;
        map.resize(240, 200);
        map.SetData({on, off, QStringLiteral("Open door")}, Matrix(3), 15, 3);
        QVERIFY(map.LabelsShown());
        QVERIFY(map.RowLabel(0).contains(QChar(0x2026)));
        QVERIFY(map.RowLabel(0).endsWith(QStringLiteral("on")));
        QVERIFY(map.RowLabel(1).endsWith(QStringLiteral("off")));
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const QPoint at = map.RowLabelRect(1).center();
        QHelpEvent help(QEvent::ToolTip, at, map.mapToGlobal(at));
        QCoreApplication::sendEvent(&map, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), off);
        QToolTip::hideText();

        const QByteArray same = VocoraTest::RandomTemplate(30, 1);
        FList->Insert(0, Command(on, same));
        FList->Insert(1, Command(off, same));
        WhileShown([&] {
            const QList<QPushButton *> buttons = FCard->RerecordButtons();
            QCOMPARE(buttons.size(), 2);
            QVERIFY(buttons[0]->text() != buttons[1]->text());
            QVERIFY(buttons[0]->text().contains(QChar(0x2026)));
            QVERIFY(buttons[0]->text().endsWith(QStringLiteral("on")));
            QVERIFY(buttons[1]->text().endsWith(QStringLiteral("off")));
            QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Record \"%1\" again").arg(off));
        });
    }

    // Tab through a long list of pairs: the list scrolls to each button the keyboard reaches.
    void tabScrollsTheList()
    {
        const QByteArray same = VocoraTest::RandomTemplate(30, 1);
        for (int i = 0; i < 8; ++i)
            FList->Insert(i, Command(QStringLiteral("Lights %1").arg(i), same));
        WhileShown([this] {
            const QList<QPushButton *> buttons = FCard->RerecordButtons();
            QCOMPARE(buttons.size(), 56);
            QTRY_COMPARE(QApplication::focusWidget(), buttons[0]);
            QWidget *viewport = FCard->PairList->viewport();
            for (int i = 1; i < 30; ++i) {
                VocoraTest::TypeKey(FOwner.get(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), buttons[i]);
                const QRect shown(buttons[i]->mapTo(viewport, QPoint(0, 0)), buttons[i]->size());
                QVERIFY2(viewport->rect().contains(shown), qPrintable(QString::number(i)));
            }
        });
    }

    // Many commands without a usable recording: three named, the rest counted, all in the tip;
    // the map keeps its room.
    void manyUnusableNamedBriefly()
    {
        const QByteArray same = VocoraTest::RandomTemplate(30, 1);
        FList->Insert(0, Command(QStringLiteral("Lights on"), same));
        FList->Insert(1, Command(QStringLiteral("Lights off"), same));
        for (int i = 0; i < 37; ++i)
            FList->Insert(FList->Count(), Command(QStringLiteral("Room %1").arg(i), QByteArray()));
        WhileShown([this] {
            QVERIFY(FCard->UnusableLabel->isVisible());
            QCOMPARE(FCard->UnusableLabel->text(),
                     QStringLiteral("Not compared: \"Room 0\", \"Room 1\", \"Room 2\" and 34 more have no usable "
                                    "recording. Record them again to check them."));
            VocoraTest::VerifyTextFits(FCard->UnusableLabel);
            for (int i = 0; i < 37; ++i)
                QVERIFY(FCard->UnusableLabel->toolTip().contains(QStringLiteral("\"Room %1\"").arg(i)));
            QVERIFY2(FCard->HeatMap->height() >= 150, qPrintable(QString::number(FCard->HeatMap->height())));
            QVERIFY(FCard->PairList->viewport()->height() >= 2 * 28);
        });
    }

    // Changes to the list re-check once per turn of the event loop while the card is up, and
    // not at all while it is hidden (the next showing compares afresh).
    void reChecksCoalesce()
    {
        QSignalSpy refreshed(FCard, &TCheckCommandsForm::Refreshed);
        for (int i = 0; i < 5; ++i)
            FList->Insert(i, Command(QStringLiteral("Command %1").arg(i), VocoraTest::RandomTemplate(20, unsigned(i))));
        QCoreApplication::processEvents();
        QCOMPARE(refreshed.count(), 0);
        WhileShown([&] {
            QCOMPARE(refreshed.count(), 1);
            QCOMPARE(FCard->HeatMap->Count(), 5);
            for (int i = 5; i < 10; ++i)
                FList->Insert(i, Command(QStringLiteral("Command %1").arg(i), VocoraTest::RandomTemplate(20, unsigned(i))));
            FList->Take(0);
            QTRY_COMPARE(refreshed.count(), 2);
            QCOMPARE(FCard->HeatMap->Count(), 9);
            QCoreApplication::processEvents();
            QCOMPARE(refreshed.count(), 2);
        });
    }

    // Two commands with the same template are listed as the one risky pair, with a button for
    // each that records that command again; a different take for one of them clears the list.
    void riskyPairsOfIdenticalTemplates()
    {
        const QByteArray same = VocoraTest::RandomTemplate(30, 1);
        FList->Insert(0, Command(QStringLiteral("Lights on"), same));
        FList->Insert(1, Command(QStringLiteral("Open door"), VocoraTest::RandomTemplate(30, 2)));
        FList->Insert(2, Command(QStringLiteral("Lights off"), same));
        WhileShown([this] {
            QCOMPARE(FCard->RiskyPairs().size(), size_t(1));
            QCOMPARE(FCard->RiskyPairs()[0].first, 0);
            QCOMPARE(FCard->RiskyPairs()[0].second, 2);
            QCOMPARE(FCard->RiskyPairs()[0].distance, 0.0);
            QVERIFY(!FCard->EmptyLabel->isVisible());
            QVERIFY(FCard->HeatMap->isVisible());
            QCOMPARE(FCard->HeatMap->CellColor(0, 2), TCommandHeatMap::WarningColor);
            QVERIFY(FCard->HeatMap->CellColor(0, 1) != TCommandHeatMap::WarningColor);
            QVERIFY(FCard->ThresholdLabel->text().contains(QStringLiteral("up to distance 15 ")));
            const QList<QPushButton *> buttons = FCard->RerecordButtons();
            QCOMPARE(buttons.size(), 2);
            QCOMPARE(buttons[0]->text(), QStringLiteral("Lights on"));
            QCOMPARE(buttons[1]->text(), QStringLiteral("Lights off"));
            QCOMPARE(buttons[1]->accessibleName(), QStringLiteral("Record \"Lights off\" again"));
            // The keyboard starts on the nearest pair.
            QTRY_COMPARE(QApplication::focusWidget(), buttons[0]);
            QTest::mouseClick(buttons[1], Qt::LeftButton);
            QCOMPARE(FRerecorded, QList<int>({2}));

            // The re-recording's new take reaches the list, and the card follows it.
            FList->SetRecording(2, {QStringLiteral("Lights off"), QByteArray(), VocoraTest::RandomTemplate(30, 3), 1000});
            QTRY_VERIFY(FCard->RiskyPairs().empty());
            QTRY_VERIFY(FCard->RerecordButtons().isEmpty());
            auto *none = FCard->findChild<QLabel *>(QStringLiteral("NoPairsLabel"));
            QVERIFY(none && none->isVisible());
            QCOMPARE(none->text(), QStringLiteral("No two commands are within 18 of each other: the board should "
                                                  "tell them apart."));
            // With the margin wide enough, every pair is risky again.
            FCard->MarginEdit->setValue(50);
            QCOMPARE(FCard->RiskyPairs().size(), size_t(3));
            QCOMPARE(FCard->RerecordButtons().size(), 6);
            QVERIFY(FCard->RiskyPairs()[0].distance <= FCard->RiskyPairs()[2].distance);
        });
    }

    // Nothing to compare: a sentence instead of an empty grid, replaced by the grid once a
    // second command comes. A command without a template is greyed and named.
    void nothingToCompareAndUnusable()
    {
        WhileShown([this] {
            QVERIFY(FCard->EmptyLabel->isVisible());
            QCOMPARE(FCard->EmptyLabel->text(), TCheckCommandsForm::NothingToCompareText(0));
            QVERIFY(!FCard->HeatMap->isVisible());
            QVERIFY(!FCard->PairList->isVisible());
            VocoraTest::VerifyTextFits(FCard->EmptyLabel);
            FList->Insert(0, Command(QStringLiteral("Lights on"), VocoraTest::RandomTemplate(20, 1)));
            QTRY_COMPARE(FCard->EmptyLabel->text(), TCheckCommandsForm::NothingToCompareText(1));
            QVERIFY(FCard->EmptyLabel->text().contains(QStringLiteral("one command")));
            VocoraTest::VerifyTextFits(FCard->EmptyLabel);
            FList->Insert(1, Command(QStringLiteral("3rd floor"), QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00....", 12)));
            QTRY_VERIFY(FCard->HeatMap->isVisible());
            QVERIFY(!FCard->EmptyLabel->isVisible());
            QVERIFY(FCard->UnusableLabel->isVisible());
            QCOMPARE(FCard->UnusableLabel->text(),
                     QStringLiteral("Not compared: \"3rd floor\" has no usable recording. Record it again to check it."));
            VocoraTest::VerifyTextFits(FCard->UnusableLabel);
            QCOMPARE(FCard->HeatMap->CellColor(0, 1), TCommandHeatMap::UnusableColor);
            QVERIFY(FCard->RiskyPairs().empty());
            // Nothing to re-record in the list: the keyboard waits in the margin.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(FCard->MarginEdit));
            VocoraTest::VerifyTextFits(FCard->ThresholdLabel);
        });
    }
};

QTEST_MAIN(TCheckCommandsTest)
#include "tst_checkcommands.moc"
