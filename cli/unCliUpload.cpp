/*
 * Implements vocora-cli upload. It checks the options, opens the project and loads the device
 * libraries, then waits for the board to connect and lets TProjectUpload write the project,
 * printing each step's name as it begins. Once loading succeeds, a guard object unloads the
 * libraries on every later return. Any failure prints "Failed !" and reports the step and the
 * reason on the refused path, without undoing earlier steps.
 */
#include "cli/unCliUpload.h"

#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace CliTool {

namespace {

const char *const cUploadUsage =
    "Usage: vocora-cli upload FILE [--wait SECONDS]\n"
    "\n"
    "Opens the project FILE as the editor would and uploads it into the board the editor\n"
    "would use: the device libraries beside this program, else in ../lib/vocora of an\n"
    "installed copy (or in $VOCORA_DEVICE_LIB_DIR), which reach the virtual board unless\n"
    "another one is configured. Waits up to SECONDS (default 5) for the board to be ready,\n"
    "then prints each step as it starts and \"Uploaded !\" at the end. When a step fails it\n"
    "prints \"Failed !\" and, on standard error, the step's name and the reason, and exits\n"
    "with 1; nothing is rolled back.\n";

// Runs this thread's events (the device library reports on it) until ACondition holds or the
// deadline passes.
bool WaitFor(const std::function<bool()> &ACondition, QDeadlineTimer ADeadline)
{
    // The condition is tested before the deadline, so a board that is already connected passes
    // even with --wait 0.
    while (!ACondition()) {
        if (ADeadline.hasExpired())
            return false;
        // A new nested loop each round, with a single-shot timer that has the loop as its context
        // and quits it, so exec returns after about 20 ms even if no event comes; the library's
        // queued reports are handled meanwhile.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

const char *TUploadCommand::Usage() const
{
    return cUploadUsage;
}

int TUploadCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    // --wait takes a value; when it is absent, Value below falls back to "5".
    const TCliArguments options(AArguments, {{{QStringLiteral("--wait")}}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cUploadUsage);
    const QStringList positional = options.Positional();
    if (positional.size() != 1)
        return AOutput.UsageError(QStringLiteral("upload takes one FILE"), cUploadUsage);
    bool ok = true;
    const int waitSeconds = options.Value(QStringLiteral("--wait"), QStringLiteral("5")).toInt(&ok);
    // A value toInt cannot read, such as "5s", or one outside 0 to 3600 is a usage error.
    if (!ok || waitSeconds < 0 || waitSeconds > 3600)
        return AOutput.UsageError(QStringLiteral("--wait takes 0 to 3600 seconds"), cUploadUsage);

    const QString file = positional[0];
    // Opening may throw, in which case Run reports the project as refused before any step is
    // printed.
    TOpenProject project(file);
    const auto failed = [&](const QString &AStep, const QString &AWhy) {
        AOutput.Out(QStringLiteral("Failed !\n"));
        return AOutput.Refused(file, QStringLiteral("upload failed at %1: %2").arg(AStep, AWhy));
    };
    // An empty project is refused before any library is loaded, and is reported as a
    // BuildMemoryImage failure.
    if (project.Commands().empty())
        return failed(QStringLiteral("BuildMemoryImage"), QStringLiteral("the project has no voice commands"));

    AOutput.Out(QStringLiteral("LoadDeviceLibraries\n"));
    if (!LoadDeviceLibraries())
        return failed(QStringLiteral("LoadDeviceLibraries"), DeviceLibrariesError());
    // Declared only after a successful load, so a failed load is never unloaded, while every later
    // return, failures included, unloads the libraries.
    struct TUnload {
        ~TUnload() { UnloadDeviceLibraries(); }
    } unload;

    AOutput.Out(QStringLiteral("UsbWaitReady\n"));
    // The deadline starts here, after loading, and IsConnected is asked through the loaded
    // libraries' VocoraIntf.
    if (!WaitFor([] { return VocoraIntf->IsConnected() != 0; }, QDeadlineTimer(std::chrono::seconds(waitSeconds))))
        return failed(QStringLiteral("UsbWaitReady"),
                      QStringLiteral("no device became ready within %1 s").arg(waitSeconds));

    TProjectUpload upload;
    // Both callbacks capture AOutput by reference and print one line per step or progress report.
    upload.OnStep = [&AOutput](TUploadStep AStep) { AOutput.Out(QString::fromLatin1(UploadStepName(AStep)) + QLatin1Char('\n')); };
    upload.OnProgress = [&AOutput](int32_t AProgress) { AOutput.Out(QStringLiteral("Uploading %1%\n").arg(AProgress)); };
    int32_t progress = 0;
    if (!upload.Upload(*VocoraIntf, project.Commands(), project.Settings(), progress))
        return failed(QString::fromLatin1(UploadStepName(upload.FailedStep())), upload.Error());
    AOutput.Out(QStringLiteral("Uploaded !\n"));
    return cExitOk;
}

} // namespace CliTool
