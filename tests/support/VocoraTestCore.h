#pragma once

// What the tests without widgets share: running vocora-cli and waiting on the event loop.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace VocoraTest {

// How long a test waits for a process or a condition before it gives up.
constexpr int WAIT_MS = 30000;

// What a run of vocora-cli gave back: its exit code (-1 when it crashed or was stopped) and
// its two output streams.
struct TCliResult
{
    int code = -1;
    QByteArray out, err;

    QString OutText() const { return QString::fromUtf8(out); }
    QString ErrText() const { return QString::fromUtf8(err); }
};

// A file of the hand-written projects and sounds the CLI tests run on.
QString CliData(const char *AName);

// Runs vocora-cli with these arguments and environment, its input closed so that it never
// waits on it; a run that outlasts ATimeoutMs is killed.
TCliResult RunCli(const QStringList &AArguments,
                  const QProcessEnvironment &AEnv = QProcessEnvironment::systemEnvironment(),
                  int ATimeoutMs = WAIT_MS);

// Runs this thread's events until the condition holds (polled, like QTRY_VERIFY); false when
// it still does not after ATimeoutMs.
bool WaitUntil(const std::function<bool()> &ACondition, int ATimeoutMs = WAIT_MS);

// A template as the board computes one, of random band energies: frame count, frame length 16,
// then the frames' floats. The same seed gives the same template.
QByteArray RandomTemplate(int AFrames, unsigned ASeed);

} // namespace VocoraTest
