// The editor with the virtual board beside it: --virtual-board and --virtual-board=microphone as
// the user types them, and a PC without audio input, where the board hears the sample takes and
// the status line says why.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TVirtualBoardTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FRuntime;
    QTemporaryDir FHome;

    // The editor as a user with a runtime folder and home of their own starts it, with no sound
    // server to be found.
    std::unique_ptr<QProcess> Start(const QStringList &AArgs, const QString &ABoardLog = QString())
    {
        QFile::setPermissions(FRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        env.insert(QStringLiteral("HOME"), FHome.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vocora.status.info=true;qt.qpa.*=false"));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + QDir(FRuntime.path()).filePath(QStringLiteral("no-pulse")));
        env.remove(QStringLiteral("VOCORA_BOARD_SOCKET"));
        if (!ABoardLog.isEmpty())
            env.insert(QStringLiteral("VOCORA_BOARD_LOG"), ABoardLog);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(VOCORA_EXE), AArgs);
        process->waitForStarted();
        return process;
    }
    static void Stop(QProcess &AProcess)
    {
        if (AProcess.state() == QProcess::NotRunning)
            return;
        AProcess.terminate();
        if (!AProcess.waitForFinished(10000)) {
            AProcess.kill();
            AProcess.waitForFinished(5000);
        }
    }

private slots:
    void usageNamesBothWays()
    {
        auto editor = Start({QStringLiteral("--help")});
        QVERIFY(editor->waitForFinished(20000));
        QCOMPARE(editor->exitCode(), 0);
        const QString usage = QString::fromLocal8Bit(editor->readAllStandardOutput());
        QVERIFY2(usage.startsWith(QStringLiteral("Usage: vocora [--virtual-board[=microphone]] [FILE.vcp]\n")), qPrintable(usage));
        QVERIFY2(usage.contains(QStringLiteral("  --virtual-board=microphone  ")), qPrintable(usage));
    }

    // Only the microphone is a value the option takes; anything else is a mistyped option.
    void otherValuesAreUnknownOptions_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("another value") << QStringLiteral("--virtual-board=speaker");
        QTest::newRow("an empty value") << QStringLiteral("--virtual-board=");
        QTest::newRow("another case") << QStringLiteral("--virtual-board=Microphone");
    }
    void otherValuesAreUnknownOptions()
    {
        QFETCH(QString, arg);
        auto editor = Start({arg});
        QVERIFY(editor->waitForFinished(20000));
        QCOMPARE(editor->exitCode(), 2);
        const QString errors = QString::fromLocal8Bit(editor->readAllStandardError());
        QVERIFY2(errors.startsWith(QStringLiteral("vocora: unknown option %1\n").arg(arg)), qPrintable(errors));
    }

    // No audio input: the board still comes up, hears the sample takes, and the user reads why
    // on the status line, once.
    void microphoneWithoutInputFallsBackToTheSamples()
    {
        const QString boardLog = QDir(FHome.path()).filePath(QStringLiteral("board.log"));
        auto editor = Start({QStringLiteral("--virtual-board=microphone")}, boardLog);
        QString output;
        auto read = [&] {
            output += QString::fromLocal8Bit(editor->readAllStandardError());
            return output;
        };
        const QString note = QStringLiteral("vocora.status: No microphone: samples");
        QTRY_VERIFY_WITH_TIMEOUT(read().contains(note) || editor->state() == QProcess::NotRunning, 30000);
        if (read().contains(QStringLiteral("vocora.status: Device connected")) && !output.contains(note)
            && !output.contains(QStringLiteral("No microphone")))
            QSKIP("this PC has an audio input without a sound server");
        QVERIFY2(output.contains(note), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("vocora: This PC has no audio input: the virtual board hears its sample takes "
                                                  "instead of your voice.\n")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("vocora.status: Device connected")), qPrintable(output));
        QFile log(boardLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString board = QString::fromUtf8(log.readAll());
        QVERIFY2(board.contains(QStringLiteral("# no audio input on this PC: hearing the utterance files instead")), qPrintable(board));
        QVERIFY2(board.contains(QStringLiteral("recordings hear lights-off-1.wav, lights-on-1.wav, open-door-1.wav")), qPrintable(board));
        Stop(*editor);
        QCOMPARE(editor->exitCode(), 0);
        QCOMPARE(read().count(note), 1);
    }
};

QTEST_GUILESS_MAIN(TVirtualBoardTest)
#include "tst_virtualboard.moc"
