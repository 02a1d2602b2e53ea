// The check of which commands sound alike: every pair of a 100-command project's templates
// compared with the board's distance, against one recognition (one utterance matched against the
// same 100 templates) measured in the same run. The check runs when a take is saved and when the
// check card opens, so it must be over before the user notices (goal: under 100 ms).
#include "recognition/unCommandCheck.h"
#include "recognition/unVoiceFeatures.h"
#include "recognition/unVoiceMatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int cCommands = 100;

// A word-like sound of ASamples samples: formant-ish tones gliding over time, with noise.
std::vector<int16_t> Word(int ASeed, int ASamples)
{
    std::mt19937 random{uint32_t(ASeed)};
    std::uniform_real_distribution<double> hz(200, 3000), noise(-300, 300);
    const double f1 = hz(random), f2 = hz(random), glide = hz(random) / 3000.0;
    std::vector<int16_t> samples(static_cast<size_t>(ASamples));
    for (int i = 0; i < ASamples; ++i) {
        const double t = i / 8000.0;
        const double envelope = std::sin(M_PI * i / ASamples);
        samples[size_t(i)] = int16_t(envelope * (4000 * std::sin(2 * M_PI * f1 * (1 + glide * t) * t)
                                                 + 2000 * std::sin(2 * M_PI * f2 * t))
                                     + noise(random));
    }
    return samples;
}

// A template of AFrames frames of random band energies, as the bench project's are.
std::vector<uint8_t> RandomTemplate(std::mt19937 &ARandom, int AFrames)
{
    std::uniform_real_distribution<float> energy(-2, 12);
    std::vector<uint8_t> bytes(8 + size_t(AFrames) * voicefeatures::FEATURE_BANDS * 4);
    const int32_t header[2] = {AFrames, voicefeatures::FEATURE_BANDS};
    std::memcpy(bytes.data(), header, 8);
    for (size_t at = 8; at < bytes.size(); at += 4) {
        const float v = energy(ARandom);
        std::memcpy(&bytes[at], &v, 4);
    }
    return bytes;
}

struct TSet
{
    std::vector<std::vector<uint8_t>> raw;
    std::vector<commandcheck::TTemplateBytes> bytes;
    std::vector<voicematch::TPrepared> prepared;
    voicematch::TPrepared utterance;
    int minFrames = 1 << 30, maxFrames = 0;

    void Add(std::vector<uint8_t> ATemplate)
    {
        raw.push_back(std::move(ATemplate));
        voicematch::TPrepared p;
        voicematch::PrepareTemplate(raw.back().data(), raw.back().size(), p);
        minFrames = std::min(minFrames, p.frames);
        maxFrames = std::max(maxFrames, p.frames);
        prepared.push_back(std::move(p));
    }
    void Finish(const std::vector<uint8_t> &AUtterance)
    {
        for (const auto &r : raw)
            bytes.push_back({r.data(), r.size()});
        voicematch::PrepareTemplate(AUtterance.data(), AUtterance.size(), utterance);
    }
};

// Templates from the front end: words of 0.5 to 1 s (about 48 to 98 frames), each its own.
const TSet &Spoken()
{
    static const TSet set = [] {
        TSet s;
        for (int c = 0; c < cCommands; ++c)
            s.Add(voicefeatures::ComputeTemplate(Word(c, 4000 + (c * 37) % 4001), 1 << 20));
        s.Finish(voicefeatures::ComputeTemplate(Word(7777, 6000), 1 << 20));
        return s;
    }();
    return set;
}

// 60 frames x 16 bands each, the size of the bench project's templates.
const TSet &Sixty()
{
    static const TSet set = [] {
        TSet s;
        std::mt19937 random{1};
        for (int c = 0; c < cCommands; ++c)
            s.Add(RandomTemplate(random, 60));
        s.Finish(RandomTemplate(random, 60));
        return s;
    }();
    return set;
}

const TSet &SetOf(const benchmark::State &AState)
{
    return AState.range(0) == 0 ? Spoken() : Sixty();
}

// The baseline: what the board does for one word heard.
void BM_Recognise(benchmark::State &AState)
{
    const TSet &s = SetOf(AState);
    for (auto _ : AState)
        benchmark::DoNotOptimize(voicematch::Recognise(s.utterance, s.prepared, 15.0));
}

// The whole check from the templates as the project holds them.
void BM_Check(benchmark::State &AState)
{
    const TSet &s = SetOf(AState);
    for (auto _ : AState)
        benchmark::DoNotOptimize(commandcheck::Check(s.bytes));
}

// The recording card's question: one new take against the other 99 commands.
void BM_Nearest(benchmark::State &AState)
{
    const TSet &s = SetOf(AState);
    for (auto _ : AState)
        benchmark::DoNotOptimize(commandcheck::Nearest(s.bytes.front(), s.bytes, 0, 18.0));
}

BENCHMARK(BM_Recognise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Nearest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> FSeconds;

    void ReportRuns(const std::vector<Run> &AReports) override
    {
        for (const Run &run : AReports)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FSeconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(AReports);
    }

    void PrintRatios() const
    {
        std::printf("\nRatios of real times against one recognition of this run (lower is better):\n");
        const struct { const char *arg; const TSet &set; const char *what; } sets[] = {
            {"0", Spoken(), "spoken words"},
            {"1", Sixty(), "random frames"},
        };
        for (const auto &s : sets) {
            std::printf("  %d commands, %s of %d to %d frames:\n", cCommands, s.what, s.set.minFrames, s.set.maxFrames);
            Ratio("check / one recognition", std::string("BM_Check/") + s.arg + "/real_time",
                  std::string("BM_Recognise/") + s.arg, "(pairs / templates: 49.5)");
            Ratio("nearest / one recognition", std::string("BM_Nearest/") + s.arg, std::string("BM_Recognise/") + s.arg,
                  "(about 1)");
            const auto check = FSeconds.find(std::string("BM_Check/") + s.arg + "/real_time");
            if (check != FSeconds.end())
                std::printf("    %-30s %8.1f ms  (target < 100)\n", "check", check->second * 1e3);
        }
    }

private:
    void Ratio(const char *ALabel, const std::string &ATime, const std::string &ABase, const char *ANote) const
    {
        const auto time = FSeconds.find(ATime), base = FSeconds.find(ABase);
        if (time == FSeconds.end() || base == FSeconds.end())
            return;
        std::printf("    %-30s %8.2fx  %s\n", ALabel, time->second / base->second, ANote);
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
