// The test card against a virtual board: a project recorded and uploaded, then the card up while
// the board hears the next utterances: the recognised name and index, the distance bar, the
// lamps with the pins' aliases, the log, the warning for a project changed since its upload, and
// Esc stopping the listening.
#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unTestForm.h"
#include "model/unProjectSettings.h"
#include "model/unVoiceCommand.h"
#include "ui/unHelp.h"
#include "ui/unLook.h"

#include "VocoraTestBoard.h"
#include "VocoraTestBoardMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QColor>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

class TestFormTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ShowsTheRecognisedCommandAndThePinsLive();
    void SampleTakesGiveDistancesLikeARealBoard();
    void F1OpensTheCardsTopic();
    void LogIsDarkInTheLook();

private:
    QTemporaryDir FDir;
    VocoraTest::TBoardProcess FBoard;
};

void TestFormTest::initTestCase()
{
    QVERIFY(VocoraTest::LoadDeviceLibrariesFor(FBoard.Socket()));
}

void TestFormTest::cleanupTestCase()
{
    UnloadDeviceLibraries();
}

void TestFormTest::ShowsTheRecognisedCommandAndThePinsLive()
{
    const QString utterances = QStringLiteral(VOCORA_UTTERANCES);
    if (!QFile::exists(utterances + QStringLiteral("/reference/01-lights-on.wav")))
        QSKIP("no utterances (espeak-ng and sox make them)");
    // Two commands recorded, then heard again: lights on, then a word that is none.
    const QString folder = FDir.filePath(QStringLiteral("heard"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(utterances + QStringLiteral("/reference/01-lights-on.wav"), folder + QStringLiteral("/a1.wav")));
    QVERIFY(QFile::copy(utterances + QStringLiteral("/reference/02-lights-off.wav"), folder + QStringLiteral("/a2.wav")));
    QVERIFY(QFile::copy(utterances + QStringLiteral("/takes/lights-on-1.wav"), folder + QStringLiteral("/b1.wav")));
    QVERIFY(QFile::copy(utterances + QStringLiteral("/takes/banana.wav"), folder + QStringLiteral("/b2.wav")));
    // The board waits a while between utterances, so the card can be seen at each.
    QVERIFY(FBoard.Start({QStringLiteral("--utterances"), folder, QStringLiteral("--record-delay"), QStringLiteral("0")}));
    QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));

    std::vector<std::unique_ptr<TVoiceCommand>> commands;
    for (const char *name : {"Kitchen lights on", "lights off"}) {
        uint32_t size = 0;
        QVERIFY(VocoraIntf->RecordCommand(5, 0, &size));
        QVERIFY(size > 0);
        QByteArray pcm(qsizetype(size), '\0'), pattern(qsizetype(size), '\0');
        QVERIFY(VocoraIntf->ReadRecordedPcm(reinterpret_cast<uint8_t *>(pcm.data())));
        QVERIFY(VocoraIntf->ReadRecordedTemplate(reinterpret_cast<uint8_t *>(pattern.data())));
        int32_t frames = 0;
        std::memcpy(&frames, pattern.constData(), 4);
        pattern.truncate(8 + frames * 64);
        auto c = std::make_unique<TVoiceCommand>();
        c->SetName(QString::fromLatin1(name));
        c->SetVIndex(int32_t(commands.size()));
        c->SetPCMData(pcm);
        c->SetVoicePattern(pattern);
        commands.push_back(std::move(c));
    }
    commands[0]->GetAction(1).fActCode = acOn;  // IO2
    TProjectSettings settings;
    settings.SetDefaults();
    settings.SetWordLength(2000);
    settings.SetPinAlias(1, QStringLiteral("Kitchen lamp over the table"));
    settings.SetPinOn(11, true);
    TProjectUpload upload;
    int32_t progress = 0;
    QVERIFY(upload.Upload(*VocoraIntf, commands, settings, progress));

    QWidget window;
    window.resize(404, 720);
    window.show();
    TTestForm form(&window);
    // Nothing noted yet: the card warns that the board may hold another project.
    QVERIFY(form.ProjectChangedSinceUpload());
    // The first upload of a session is noted before the card was ever given the project.
    TCommandList list;
    for (const auto &command : commands)
        list.Insert(list.Count(), std::make_unique<TVoiceCommand>(*command));
    form.NoteUpload(&list, &settings);
    QVERIFY(!form.ProjectChangedSinceUpload());
    form.SetProject(&list, &settings);
    QVERIFY(!form.ProjectChangedSinceUpload());

    bool seen = false;
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY(form.isVisible());
        QVERIFY(form.StaleLabel->isHidden());
        // The lamps carry the aliases, cut to fit, and start from the initial states.
        QCOMPARE(form.Lamps[1]->Alias(), QStringLiteral("Kitchen lamp over the table"));
        QVERIFY(form.Lamps[1]->fontMetrics().horizontalAdvance(form.Lamps[1]->ShownText()) <= form.Lamps[1]->width());
        QTRY_VERIFY_WITH_TIMEOUT(form.ResultLabel->toolTip() == QStringLiteral("Kitchen lights on (0)"), 30000);
        QVERIFY(form.ResultLabel->fontMetrics().horizontalAdvance(form.ResultLabel->text()) <= form.ResultLabel->width());
        QVERIFY(form.DistanceBar->Distance() <= form.DistanceBar->Threshold());
        QTRY_VERIFY(form.Lamps[1]->IsOn());
        QVERIFY(form.Lamps[11]->IsOn());
        QVERIFY(!form.Lamps[0]->IsOn());
        QTRY_VERIFY_WITH_TIMEOUT(form.ResultLabel->text() == QStringLiteral("not recognised"), 30000);
        QVERIFY(form.DistanceBar->Distance() > form.DistanceBar->Threshold());
        QVERIFY(form.DistanceLabel->text().startsWith(QStringLiteral("nearest ")));
        const QString text = form.LogEdit->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("b1.wav: Kitchen lights on, distance ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("-> UART: 30 0d 0a")), qPrintable(text));
        seen = true;
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.exec(), int(mrClose));
    QVERIFY(seen);
    // Esc stopped the listening on the board.
    QTRY_VERIFY(FBoard.LogHas(QStringLiteral("STOP_LISTEN -> OK")));

    // A change after the upload makes the card warn.
    settings.SetMaxDistance(20);
    QVERIFY(form.ProjectChangedSinceUpload());
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY(form.isVisible());
        QVERIFY(form.StaleLabel->isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.exec(), int(mrClose));

    QCOMPARE(FBoard.Stop(), QString());
}

// The board started as the editor starts it, on the shipped samples: each command recorded from
// one take of its word, then tested with the other takes. Every one is recognised as its own
// word with the default threshold, at a distance above 0, as a real board's would be.
void TestFormTest::SampleTakesGiveDistancesLikeARealBoard()
{
    QVERIFY(FBoard.Start({QStringLiteral("--utterances"), QStringLiteral(VOCORA_SAMPLES), QStringLiteral("--record-delay"),
                          QStringLiteral("0")}));
    QVERIFY(VocoraTest::TBoardProcess::WaitConnected(true));
    TProjectSettings settings;
    settings.SetDefaults();
    TCommandList list;
    // Recordings take the words in name order.
    for (const char *name : {"lights off", "lights on", "open door"}) {
        uint32_t size = 0;
        QVERIFY(VocoraIntf->RecordCommand(5, 0, &size));
        QVERIFY(size > 0);
        QByteArray pcm(qsizetype(size), '\0'), pattern(qsizetype(size), '\0');
        QVERIFY(VocoraIntf->ReadRecordedPcm(reinterpret_cast<uint8_t *>(pcm.data())));
        QVERIFY(VocoraIntf->ReadRecordedTemplate(reinterpret_cast<uint8_t *>(pattern.data())));
        int32_t frames = 0;
        std::memcpy(&frames, pattern.constData(), 4);
        pattern.truncate(8 + frames * 64);
        auto c = std::make_unique<TVoiceCommand>();
        c->SetName(QString::fromLatin1(name));
        c->SetVIndex(int32_t(list.Count()));
        c->SetPCMData(pcm);
        c->SetVoicePattern(pattern);
        list.Insert(list.Count(), std::move(c));
    }
    for (const QString &take : {QStringLiteral("lights-off-1.wav"), QStringLiteral("lights-on-1.wav"), QStringLiteral("open-door-1.wav")})
        QVERIFY2(FBoard.LogHas(QStringLiteral("source=") + take), qPrintable(take));
    std::vector<std::unique_ptr<TVoiceCommand>> commands;
    for (int i = 0; i < list.Count(); ++i)
        commands.push_back(std::make_unique<TVoiceCommand>(*list.At(i)));
    TProjectUpload upload;
    int32_t progress = 0;
    QVERIFY(upload.Upload(*VocoraIntf, commands, settings, progress));

    QWidget window;
    window.resize(404, 720);
    window.show();
    TTestForm form(&window);
    form.NoteUpload(&list, &settings);
    form.SetProject(&list, &settings);
    QStringList lines;
    QTimer::singleShot(0, &form, [&] {
        // Takes 2 to 4 of the three words, once round.
        QTRY_VERIFY_WITH_TIMEOUT(form.LogEdit->toPlainText().count(QStringLiteral("distance ")) >= 9, 30000);
        lines = form.LogEdit->toPlainText().split(QLatin1Char('\n'));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.exec(), int(mrClose));
    QCOMPARE(FBoard.Stop(), QString());

    static const QRegularExpression heard(QStringLiteral("^(lights-off|lights-on|open-door)-([0-9]+)\\.wav: (.+), distance ([0-9.]+)"));
    QStringList takes;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = heard.match(line);
        if (!m.hasMatch())
            continue;
        takes << m.captured(1) + QLatin1Char('-') + m.captured(2);
        QVERIFY2(m.captured(2) != QStringLiteral("1"), qPrintable(line));  // never the recorded take
        QCOMPARE(m.captured(3), m.captured(1).replace(QLatin1Char('-'), QLatin1Char(' ')));
        const double distance = m.captured(4).toDouble();
        QVERIFY2(distance > 1.0 && distance <= 15.0, qPrintable(line));
    }
    QCOMPARE(takes.mid(0, 9), QStringList({"lights-off-2", "lights-on-2", "open-door-2", "lights-off-3", "lights-on-3",
                                           "open-door-3", "lights-off-4", "lights-on-4", "open-door-4"}));
}

// F1 on the card opens its help topic, and the card stays up.
void TestFormTest::F1OpensTheCardsTopic()
{
    QWidget window;
    window.resize(404, 720);
    window.show();
    TTestForm form(&window);
    THelp help(QStringLiteral("Vocora.chm"));
    form.SetHelp(&help);
    QString source, text;
    bool stillUp = false;
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY(form.isVisible());
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && form.isAncestorOf(focus) ? focus : &form, Qt::Key_F1);
        if (help.Viewer()) {
            source = help.Viewer()->source().toString();
            text = help.Viewer()->toPlainText();
        }
        stillUp = form.isVisible();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    form.exec();
    help.CloseHelp();
    QCOMPARE(source, QStringLiteral("qrc:/help/test_card.htm"));
    QVERIFY(text.contains(QStringLiteral("Distance and threshold")));
    QVERIFY(stillUp);
}

// A long log scrolls with a bar as dark as the log itself.
void TestFormTest::LogIsDarkInTheLook()
{
    ApplyVocoraLook(*qApp);
    QWidget window;
    ApplyVocoraStyle(&window);
    window.resize(404, 720);
    window.show();
    TTestForm form(&window);
    double lightness = 1;
    QTimer::singleShot(0, &form, [&] {
        QTRY_VERIFY(form.isVisible());
        for (int i = 0; i < 100; ++i)
            form.LogEdit->appendPlainText(QStringLiteral("line %1").arg(i));
        QScrollBar *bar = form.LogEdit->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        const QImage shot = bar->grab().toImage();
        double sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += QColor(shot.pixel(x, y)).lightnessF();
        lightness = sum / (shot.width() * shot.height());
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    form.exec();
    QVERIFY2(lightness < 0.35, qPrintable(QString::number(lightness)));
}

QTEST_MAIN(TestFormTest)
#include "tst_TestForm.moc"
