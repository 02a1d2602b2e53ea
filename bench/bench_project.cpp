// Load and save of a large project and the hexadecimal codec that carries every
// recording. Absolute times depend on the machine, so each figure is printed as a
// ratio against a baseline measured in the same run:
//   load  against pugixml parsing the same bytes,
//   save  against pugixml writing the same document,
//   codec against memcpy of the same number of bytes.

#include "model/unConvertUtils.h"
#include "model/unProject.h"
#include "model/unProjectSerializer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int cCommandCount = 100;
constexpr int cRecordingBytes = 2 * 16000; // 2 s of PCM
constexpr int cFrameCount = 40;
constexpr int cFrameLength = 16;

// What the editor holds while a project is open, moved by the editor's serializer.
struct TProject {
    TProjectSettings settings;
    std::vector<TVoiceCommand> commands;
};

QByteArray Recording(uint32_t ASeed)
{
    // A tone under noise: the hexadecimal text of real PCM has no long runs.
    QByteArray pcm(cRecordingBytes, Qt::Uninitialized);
    uint32_t noise = ASeed * 2654435761u + 1;
    for (int i = 0; i < cRecordingBytes / 2; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const int sample = int(8000 * std::sin(i * 0.05 * (1 + ASeed % 7))) + int(noise >> 24) - 128;
        pcm[2 * i] = char(sample & 0xff);
        pcm[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    return pcm;
}

void MakeProject(TProject &project)
{
    project.settings.SetWordLength(2000);
    for (int c = 0; c < cCommandCount; ++c) {
        TVoiceCommand command;
        command.SetName(QStringLiteral("command %1").arg(c));
        command.SetDescription(QStringLiteral("switches the lamp"));
        command.SetVIndex(c);
        command.SetPCMData(Recording(uint32_t(c)));
        command.SetLength(TConvertUtils::BufferSizeToLengthMs(cRecordingBytes));
        QByteArray pattern(int(VoicePattern::SizeFor(cFrameCount, cFrameLength)), '\0');
        pattern[0] = char(cFrameCount);
        pattern[4] = char(cFrameLength);
        for (qsizetype i = VoicePattern::cHeaderSize; i < pattern.size(); ++i)
            pattern[i] = char(i * 31 + c);
        command.SetVoicePattern(pattern);
        command.GetAction(c % cPinCount).fActCode = acPulse;
        project.commands.push_back(std::move(command));
    }
}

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
        MakeProject(*p);
        return p;
    }();
    return *project;
}

const std::string &ProjectText()
{
    static const std::string text = [] {
        TProjectSettings settings;
        TProjectSerializer serializer(settings);
        serializer.CreateNewProject();
        serializer.SerializeSettings(Project().settings);
        serializer.WriteProject(nullptr, Project().commands);
        return serializer.DocumentText();
    }();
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

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(cRecording)->Arg(cAllRecordings);
BENCHMARK(BM_HexEncode)->Arg(cRecording)->Arg(cAllRecordings);
BENCHMARK(BM_HexDecode)->Arg(cRecording)->Arg(cAllRecordings);

// Keeps the seconds per iteration of every run, for the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> FSeconds;

    void ReportRuns(const std::vector<Run> &AReports) override
    {
        for (const Run &run : AReports)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FSeconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(AReports);
    }

    void PrintRatios() const
    {
        std::printf("\nRatios against baselines of this run (lower is better for times):\n");
        std::printf("  project text: %.2f MB, %d commands of %d bytes of PCM\n", ProjectText().size() / 1e6,
                    cCommandCount, cRecordingBytes);
        Ratio("load / bare parse", "BM_Load", "BM_BareParse", "target <= 2.0");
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
