// Start-up of the editor against a bare Qt Widgets window of the same size, each timed as a
// whole process from its start to its exit after the first painted frame. The two are started
// alternately so that drifts of the machine's speed hit both alike; the result is the median
// of the editor's times over the median of the bare window's (and the same for peak memory).
//
//   bench_startup [RUNS]      (default 25 each; needs a display, or QT_QPA_PLATFORM=offscreen)
#include <QDir>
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

TRun RunOnce(const std::string &AProgram, const std::vector<std::string> &AEnv)
{
    std::vector<char *> env;
    for (const auto &e : AEnv)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    char *argv[] = {const_cast<char *>(AProgram.c_str()), nullptr};
    TRun run;
    const double start = Now();
    pid_t pid = 0;
    if (posix_spawn(&pid, AProgram.c_str(), nullptr, nullptr, argv, env.data()) != 0)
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

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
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

    // One of each first, uncounted: file caches and fontconfig's cache warm up.
    RunOnce(editor, env);
    RunOnce(bare, env);
    std::vector<double> editorTimes, bareTimes, ratios;
    std::vector<long> editorPeak, barePeak;
    for (int i = 0; i < runs; ++i) {
        const TRun e = RunOnce(editor, env);
        const TRun b = RunOnce(bare, env);
        if (!e.Ok || !b.Ok) {
            std::fprintf(stderr, "bench_startup: a run failed (editor %s, bare window %s)\n", e.Ok ? "ok" : "failed",
                         b.Ok ? "ok" : "failed");
            return 1;
        }
        editorTimes.push_back(e.Seconds);
        bareTimes.push_back(b.Seconds);
        ratios.push_back(e.Seconds / b.Seconds);
        editorPeak.push_back(e.PeakKiB);
        barePeak.push_back(b.PeakKiB);
    }
    std::printf("runs: %d each, alternating\n", runs);
    std::printf("editor      first frame and exit: median %.1f ms, peak %.1f MiB\n", Median(editorTimes) * 1000,
                Median(editorPeak) / 1024.0);
    std::printf("bare window first frame and exit: median %.1f ms, peak %.1f MiB\n", Median(bareTimes) * 1000,
                Median(barePeak) / 1024.0);
    std::printf("ratio (median of pairs): time %.2f, peak memory %.2f\n", Median(ratios),
                double(Median(editorPeak)) / double(Median(barePeak)));
    return 0;
}
