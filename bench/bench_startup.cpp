// Start-up of the editor against a bare Qt Widgets window of the same size, each timed as a
// whole process from its start to its exit after the first painted frame. The two are started
// alternately so that drifts of the machine's speed hit both alike; the result is the median
// of the editor's times over the median of the bare window's (and the same for peak memory).
//
// Given a project, the editor is also started with it on its command line, in turn with the two
// others. The extra time to the first frame (the median of the pairs' differences) is then
// compared with the model's own load of the same file, timed in this process, and the peak
// memory with the bare window's and the file's size.
//
//   bench_startup [RUNS] [PROJECT]   (default 25 each; needs a display, or QT_QPA_PLATFORM=offscreen)
//   bench_make_project FILE writes the large project of the other benchmarks.
#include "model/unProjectSerializer.h"
#include "model/unProjectSettings.h"
#include "model/unVoiceCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct TRun {
    double Seconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TRun RunOnce(const std::string &AProgram, const std::vector<std::string> &AEnv, const std::string &AArgument = {})
{
    std::vector<char *> env;
    for (const auto &e : AEnv)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    std::vector<char *> argv{const_cast<char *>(AProgram.c_str())};
    if (!AArgument.empty())
        argv.push_back(const_cast<char *>(AArgument.c_str()));
    argv.push_back(nullptr);
    TRun run;
    const double start = Now();
    pid_t pid = 0;
    if (posix_spawn(&pid, AProgram.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Seconds = Now() - start;
    run.PeakKiB = usage.ru_maxrss;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

template <typename T>
T Median(std::vector<T> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// The model's load of the project as the editor opens it (the settings and the command list),
// from bytes already read; the median of ARuns loads, in seconds. Negative when the file
// cannot be read or is no project.
double ModelLoadSeconds(const QString &AFile, int ARuns)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    std::vector<double> times;
    try {
        for (int i = 0; i < ARuns; ++i) {
            TProjectSettings settings;
            TVoiceCommandList commands;
            const double start = Now();
            TProjectSerializer serializer(settings);
            serializer.LoadFromData(bytes.constData(), size_t(bytes.size()), AFile);
            serializer.ReadProject(nullptr, commands);
            times.push_back(Now() - start);
        }
    } catch (const std::exception &AError) {
        std::fprintf(stderr, "bench_startup: %s: %s\n", qPrintable(AFile), AError.what());
        return -1;
    }
    return Median(times);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    const std::string project = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString()
                                         : std::string();
    if (!project.empty() && !QFileInfo(QString::fromStdString(project)).isReadable()) {
        std::fprintf(stderr, "bench_startup: %s cannot be read\n", project.c_str());
        return 1;
    }
    const std::string folder = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString();
    const std::string editor = folder + "/vocora";
    const std::string bare = folder + "/bench_bare_window";

    // A private runtime folder and home: no running editor is found, no settings are read,
    // and no board is plugged in.
    QTemporaryDir runtime, home;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime.path().toStdString());
    env.push_back("HOME=" + home.path().toStdString());
    env.push_back("VOCORA_QUIT_AFTER_FIRST_FRAME=1");
    env.push_back("VOCORA_BOARD_SOCKET=" + runtime.path().toStdString() + "/no-board");

    // Run from its build folder, the editor keeps its settings file beside it and opens the
    // project it names: each start is made a first start, and the file is put back at the end.
    const QString settingsFile = QString::fromStdString(folder + "/settings.xml");
    QByteArray keptSettings;
    bool hadSettings = false;
    if (QFile file(settingsFile); file.open(QIODevice::ReadOnly)) {
        keptSettings = file.readAll();
        hadSettings = true;
    }
    const auto runEditor = [&](const std::string &AArgument = {}) {
        QFile::remove(settingsFile);
        return RunOnce(editor, env, AArgument);
    };
    const auto restoreSettings = [&] {
        QFile::remove(settingsFile);
        if (QFile file(settingsFile); hadSettings && file.open(QIODevice::WriteOnly))
            file.write(keptSettings);
    };

    // One of each first, uncounted: file caches and fontconfig's cache warm up.
    runEditor();
    RunOnce(bare, env);
    if (!project.empty())
        runEditor(project);
    std::vector<double> editorTimes, bareTimes, ratios, projectTimes, extraTimes;
    std::vector<long> editorPeak, barePeak, projectPeak;
    for (int i = 0; i < runs; ++i) {
        const TRun e = runEditor();
        const TRun p = project.empty() ? TRun{0, 0, true} : runEditor(project);
        const TRun b = RunOnce(bare, env);
        if (!e.Ok || !b.Ok || !p.Ok) {
            std::fprintf(stderr, "bench_startup: a run failed (editor %s, with the project %s, bare window %s)\n",
                         e.Ok ? "ok" : "failed", p.Ok ? "ok" : "failed", b.Ok ? "ok" : "failed");
            restoreSettings();
            return 1;
        }
        if (!project.empty()) {
            projectTimes.push_back(p.Seconds);
            extraTimes.push_back(p.Seconds - e.Seconds);
            projectPeak.push_back(p.PeakKiB);
        }
        editorTimes.push_back(e.Seconds);
        bareTimes.push_back(b.Seconds);
        ratios.push_back(e.Seconds / b.Seconds);
        editorPeak.push_back(e.PeakKiB);
        barePeak.push_back(b.PeakKiB);
    }
    restoreSettings();
    // The model's load only after the starts: a started program's peak memory counts this
    // process's own until it replaces it (posix_spawn shares the memory up to the exec), so
    // loads done before would add to the bare window's peak.
    double loadSeconds = 0;
    if (!project.empty()) {
        loadSeconds = ModelLoadSeconds(QString::fromStdString(project), std::max(runs, 9));
        if (loadSeconds < 0) {
            std::fprintf(stderr, "bench_startup: %s cannot be loaded\n", project.c_str());
            return 1;
        }
    }
    std::printf("runs: %d each, alternating\n", runs);
    std::printf("editor      first frame and exit: median %.1f ms, peak %.1f MiB\n", Median(editorTimes) * 1000,
                Median(editorPeak) / 1024.0);
    std::printf("bare window first frame and exit: median %.1f ms, peak %.1f MiB\n", Median(bareTimes) * 1000,
                Median(barePeak) / 1024.0);
    std::printf("ratio (median of pairs): time %.2f, peak memory %.2f\n", Median(ratios),
                double(Median(editorPeak)) / double(Median(barePeak)));
    if (project.empty())
        return 0;
    const double fileMiB = double(QFileInfo(QString::fromStdString(project)).size()) / (1024.0 * 1024.0);
    const double extra = Median(extraTimes);
    const double peakMiB = Median(projectPeak) / 1024.0;
    const double bareMiB = Median(barePeak) / 1024.0;
    std::printf("with the project (%.1f MiB) first frame and exit: median %.1f ms, peak %.1f MiB\n", fileMiB,
                Median(projectTimes) * 1000, peakMiB);
    std::printf("model's load of the file: median %.1f ms\n", loadSeconds * 1000);
    std::printf("extra time with the project (median of pairs): %+.1f ms = %.2fx the model's load (target 3)\n",
                extra * 1000, extra / loadSeconds);
    std::printf("peak memory with the project: %.1f MiB = bare window + %.2fx the file (target 4)\n", peakMiB,
                (peakMiB - bareMiB) / fileMiB);
    return 0;
}
