/*
 * Helpers for the tests without widgets. RunCli runs the built vocora-cli to completion and
 * collects its code and both outputs. WaitUntil polls a condition with or without an event loop.
 * RandomTemplate builds template bytes that can be reproduced from a seed.
 */
#include "VocoraTestCore.h"

#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace VocoraTest {

QString CliData(const char *AName)
{
    return QStringLiteral(VOCORA_CLI_TEST_DATA "/") + QString::fromLatin1(AName);
}

TCliResult RunCli(const QStringList &AArguments, const QProcessEnvironment &AEnv, int ATimeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(AEnv);
    process.start(QStringLiteral(VOCORA_CLI), AArguments);
    process.closeWriteChannel();
    // On timeout the process is killed, and the second wait collects its end, so its crash status
    // makes the code -1.
    if (!process.waitForFinished(ATimeoutMs))
        process.kill();
    process.waitForFinished();
    TCliResult r;
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

bool WaitUntil(const std::function<bool()> &ACondition, int ATimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        if (timer.elapsed() > ATimeoutMs)
            return false;
        // A plain GoogleTest main has no application, hence no event loop to run: it only waits.
        if (!QCoreApplication::instance()) {
            QThread::msleep(5);
            continue;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        // Each round runs events for about 5 ms, so the timeout can be overshot by one round plus
        // the condition's own time.
        loop.exec();
    }
    return true;
}

QByteArray RandomTemplate(int AFrames, unsigned ASeed)
{
    QByteArray bytes;
    // Writes 32-bit words little-endian whatever the host's byte order, so 16 becomes 10 00 00 00.
    const auto put = [&bytes](quint32 AValue) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char(AValue >> (8 * i)));
    };
    put(quint32(AFrames));
    put(16);
    std::mt19937 random(ASeed);
    std::uniform_real_distribution<float> energy(-8.0f, 8.0f);
    // AFrames * 16 floats follow the header, so the result has 8 + 64 * AFrames bytes: 2 frames
    // give 136.
    for (int i = 0; i < AFrames * 16; ++i) {
        const float value = energy(random);
        quint32 raw;
        // The float's bit pattern is copied, not converted to an integer value.
        std::memcpy(&raw, &value, 4);
        put(raw);
    }
    return bytes;
}

} // namespace VocoraTest
