// Load and save of a large project and the hexadecimal codec that carries every
// recording. Absolute times depend on the machine, so each figure is printed as a
// ratio against a baseline measured in the same run:
//   load  against pugixml parsing the same bytes (and the editor's load from a file,
//         which takes the file's bytes over, against reading the file and that parse),
//   save  against pugixml writing the same document,
//   codec against memcpy of the same number of bytes.
// The project is the benchmarks' generated one (project_generator.h). Times are CPU
// times. On a busy machine run --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true: the ratios are then taken between the
// least times of the repetitions, which other processes can only make longer, and a
// slow spell hits a figure and its baseline alike.

#include "bench/project_generator.h"
#include "model/unProject.h"
#include "model/unProjectSerializer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using benchproject::cCommandCount;
using benchproject::cRecordingBytes;
using benchproject::TProject;

// The editor's open: the whole document into the settings holder and the command list.
void Load(const std::string &AText, TProject &AProject)
{
    TProjectSerializer serializer(AProject.settings);
    serializer.LoadFromData(AText.data(), AText.size(), QStringLiteral("bench.vcp"));
    serializer.ReadProject(nullptr, AProject.commands);
}

const TProject &Project()
{
    static const TProject *project = [] {
        auto *p = new TProject;
        benchproject::MakeProject(*p);
        return p;
    }();
    return *project;
}

const std::string &ProjectText()
{
    static const std::string text = benchproject::ProjectText(Project());
    return text;
}

void BM_BareParse(benchmark::State &AState)
{
    const std::string &text = ProjectText();
    for (auto _ : AState) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(text.size()));
}

void BM_Load(benchmark::State &AState)
{
    const std::string &text = ProjectText();
    for (auto _ : AState) {
        TProject project;
        Load(text, project);
        benchmark::DoNotOptimize(project.commands.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(text.size()));
}

// The editor's open from a file (read, then parsed with the bytes taken over), against reading
// the same file and a bare pugixml parse of its bytes.
const QString &ProjectFile()
{
    static const QString path = [] {
        static QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("bench.vcp"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(ProjectText().data(), qint64(ProjectText().size())) !=
                                                    qint64(ProjectText().size()))
            return QString();
        return file;
    }();
    return path;
}

void BM_BareReadParse(benchmark::State &AState)
{
    for (auto _ : AState) {
        QFile file(ProjectFile());
        if (!file.open(QIODevice::ReadOnly)) {
            AState.SkipWithError("the project file cannot be read");
            return;
        }
        const QByteArray bytes = file.readAll();
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(ProjectText().size()));
}

// The editor's own open: the file read, parsed and every value read, as ReadFile does it.
void BM_LoadFile(benchmark::State &AState)
{
    for (auto _ : AState) {
        TProject project;
        TProjectSerializer serializer(project.settings);
        TProjectFile file = serializer.ReadFile(ProjectFile());
        benchmark::DoNotOptimize(file.Commands.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(ProjectText().size()));
}

void BM_BareWrite(benchmark::State &AState)
{
    pugi::xml_document doc;
    ParseProjectDocument(doc, ProjectText().data(), ProjectText().size());
    for (auto _ : AState) {
        std::string text = ProjectDocumentText(doc);
        benchmark::DoNotOptimize(text.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(ProjectText().size()));
}

void BM_Save(benchmark::State &AState)
{
    // A saved project is saved again: the document is there, its commands are rewritten.
    TProjectSettings settings;
    TProjectSerializer serializer(settings);
    serializer.LoadFromData(ProjectText().data(), ProjectText().size(), QStringLiteral("bench.vcp"));
    for (auto _ : AState) {
        serializer.WriteProject(nullptr, Project().commands);
        std::string text = serializer.DocumentText();
        benchmark::DoNotOptimize(text.data());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(ProjectText().size()));
}

std::vector<uint8_t> Binary(size_t ASize)
{
    std::vector<uint8_t> bytes(ASize);
    uint32_t x = 12345;
    for (auto &b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

void BM_Memcpy(benchmark::State &AState)
{
    const size_t size = size_t(AState.range(0));
    const std::vector<uint8_t> source = Binary(size);
    std::vector<uint8_t> dest(size);
    for (auto _ : AState) {
        std::memcpy(dest.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(size));
}

void BM_HexEncode(benchmark::State &AState)
{
    const size_t size = size_t(AState.range(0));
    const std::vector<uint8_t> source = Binary(size);
    std::string text(2 * size, '\0');
    for (auto _ : AState) {
        TValueCodec::EncodeHex(source.data(), size, text.data());
        benchmark::ClobberMemory();
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(size));
}

void BM_HexDecode(benchmark::State &AState)
{
    const size_t size = size_t(AState.range(0));
    const std::vector<uint8_t> source = Binary(size);
    std::string text(2 * size, '\0');
    TValueCodec::EncodeHex(source.data(), size, text.data());
    std::vector<uint8_t> dest(size);
    for (auto _ : AState) {
        benchmark::DoNotOptimize(TValueCodec::DecodeHex(text.data(), text.size(), dest.data()));
        benchmark::ClobberMemory();
    }
    if (dest != source)
        AState.SkipWithError("decoded bytes differ");
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(size));
}

constexpr int64_t cRecording = cRecordingBytes;
constexpr int64_t cAllRecordings = int64_t(cRecordingBytes) * cCommandCount;

double Least(const std::vector<double> &ATimes)
{
    return *std::min_element(ATimes.begin(), ATimes.end());
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_BareReadParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", Least);
BENCHMARK(BM_Memcpy)->Arg(cRecording)->Arg(cAllRecordings)->ComputeStatistics("least", Least);
BENCHMARK(BM_HexEncode)->Arg(cRecording)->Arg(cAllRecordings)->ComputeStatistics("least", Least);
BENCHMARK(BM_HexDecode)->Arg(cRecording)->Arg(cAllRecordings)->ComputeStatistics("least", Least);

// Keeps the seconds per iteration of every run, for the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> FSeconds;
    std::set<std::string> FLeast;

    void ReportRuns(const std::vector<Run> &AReports) override
    {
        // With --benchmark_repetitions the least time of the repetitions stands for the run.
        for (const Run &run : AReports) {
            if (run.error_occurred)
                continue;
            const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "least";
            if (run.run_type != Run::RT_Iteration && !least)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && FLeast.count(name))
                continue;
            if (least)
                FLeast.insert(name);
            // CPU time: every benchmark here runs on one thread, and on a shared machine the
            // wall clock also counts the time others had the processor.
            FSeconds[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(AReports);
    }

    void PrintRatios() const
    {
        std::printf("\nRatios of CPU times against baselines of this run (lower is better for times):\n");
        std::printf("  project text: %.2f MB, %d commands of %d bytes of PCM\n", ProjectText().size() / 1e6,
                    cCommandCount, cRecordingBytes);
        Ratio("load / bare parse", "BM_Load", "BM_BareParse", "target <= 1.5");
        Ratio("load file / read and bare parse", "BM_LoadFile", "BM_BareReadParse", "");
        Ratio("save / bare write", "BM_Save", "BM_BareWrite", "");
        for (const int64_t size : {cRecording, cAllRecordings}) {
            const std::string arg = "/" + std::to_string(size);
            for (const char *codec : {"BM_HexEncode", "BM_HexDecode"}) {
                Ratio(std::string(codec + 3) + arg + " / memcpy", codec + arg, "BM_Memcpy" + arg, "");
                const auto it = FSeconds.find(codec + arg);
                if (it != FSeconds.end())
                    std::printf("  %-34s %8.2f GB/s of bytes  (target >= 1)\n", (std::string(codec + 3) + arg).c_str(),
                                double(size) / it->second / 1e9);
            }
        }
    }

private:
    void Ratio(const std::string &ALabel, const std::string &ATime, const std::string &ABase,
               const char *ATarget) const
    {
        const auto time = FSeconds.find(ATime);
        const auto base = FSeconds.find(ABase);
        if (time == FSeconds.end() || base == FSeconds.end())
            return;
        std::printf("  %-34s %8.2fx  %s\n", ALabel.c_str(), time->second / base->second, ATarget);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
