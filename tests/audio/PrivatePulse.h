#pragma once

// A PulseAudio server of the test's own with one null sink at the recordings' format, made the
// default output of this process, and a capture of what the sink plays from its monitor.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class TPrivatePulse
{
public:
    ~TPrivatePulse() { Stop(); }

    // False with the reason when PulseAudio is missing or does not start here.
    bool Start(QString &AWhy)
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        FPactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        FParec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (pulse.isEmpty() || FPactl.isEmpty() || FParec.isEmpty()) {
            AWhy = QStringLiteral("PulseAudio is not installed");
            return false;
        }
        if (!FRuntime.isValid()) {
            AWhy = QStringLiteral("no temporary folder");
            return false;
        }
        QFile::setPermissions(FRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        FEnv.insert(QStringLiteral("HOME"), FRuntime.path());
        const QString server = QStringLiteral("unix:") + FRuntime.filePath(QStringLiteral("pulse/native"));
        FEnv.insert(QStringLiteral("PULSE_SERVER"), server);
        FServer.setProcessEnvironment(FEnv);
        FServer.setProcessChannelMode(QProcess::MergedChannels);
        FServer.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--load=module-native-protocol-unix"),
                              // Without norewinds the start of a sound is lost on the monitor.
                              QStringLiteral("--load=module-null-sink sink_name=vsink rate=8000 format=s16le channels=1 norewinds=1")});
        if (!FServer.waitForStarted(10000)) {
            AWhy = QStringLiteral("pulseaudio did not start");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!Ctl({QStringLiteral("set-default-sink"), QStringLiteral("vsink")})) {
            if (clock.elapsed() > 10000 || FServer.state() != QProcess::Running) {
                AWhy = QStringLiteral("PulseAudio does not start here: ") + QString::fromLocal8Bit(FServer.readAll());
                Stop();
                return false;
            }
            QThread::msleep(50);
        }
        // This process plays through it from now on (before the media backend first starts).
        qputenv("PULSE_SERVER", server.toLocal8Bit());
        return true;
    }

    void Stop()
    {
        StopCapture();
        if (FServer.state() != QProcess::NotRunning) {
            FServer.terminate();
            if (!FServer.waitForFinished(5000)) {
                FServer.kill();
                FServer.waitForFinished();
            }
        }
    }

    // Starts recording what the sink plays, as raw 16-bit mono at 8 kHz.
    bool StartCapture()
    {
        FCapture.setProcessEnvironment(FEnv);
        FCapture.start(FParec, {QStringLiteral("--device=vsink.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        return FCapture.waitForStarted(10000);
    }
    // What has been captured so far.
    QByteArray Captured()
    {
        FCaptured += FCapture.readAllStandardOutput();
        return FCaptured;
    }
    void StopCapture()
    {
        if (FCapture.state() == QProcess::NotRunning)
            return;
        FCapture.terminate();
        FCapture.waitForFinished(5000);
        FCaptured += FCapture.readAllStandardOutput();
    }

private:
    bool Ctl(const QStringList &AArgs)
    {
        QProcess ctl;
        ctl.setProcessEnvironment(FEnv);
        ctl.start(FPactl, AArgs);
        return ctl.waitForFinished(10000) && ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0;
    }

    QTemporaryDir FRuntime{QStringLiteral("/tmp/vpa-XXXXXX")};
    QProcessEnvironment FEnv;
    QProcess FServer;
    QProcess FCapture;
    QString FPactl, FParec;
    QByteArray FCaptured;
};
