// The board's matching: one utterance against a 100-command project, against the physical bound
// of reading every template once, and against the length of the utterance (a recognition must
// be over well before the next word could be).
#include "recognition/unVoiceFeatures.h"
#include "recognition/unVoiceMatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int cCommands = 100;
constexpr int cSamples = 8000;  // one second of speech: 98 frames
constexpr double cUtteranceSeconds = double(cSamples) / 8000.0;

// A word-like sound: a few formant-ish tones gliding over time, with noise; every seed its own.
std::vector<int16_t> Word(int ASeed)
{
    // The seed fixes every draw, so Word(7777) gives the same samples in Project and in
    // BM_FeaturesPrepareAndRecognise. It also lies outside the template seeds 0 to 99, so the
    // utterance is never one of the project's own words.
    std::mt19937 random{uint32_t(ASeed)};
    std::uniform_real_distribution<double> hz(200, 3000), noise(-300, 300);
    // Each of the three draws lies in 200 to 3000, so glide lies between about 0.067 and 1. The
    // factor (1 + glide * t) then raises f1 by up to that fraction over the second.
    const double f1 = hz(random), f2 = hz(random), glide = hz(random) / 3000.0;
    std::vector<int16_t> samples(cSamples);
    for (int i = 0; i < cSamples; ++i) {
        const double t = i / 8000.0;
        // A half sine: 0 at the first sample, 1 at sample 4000, back near 0 at the end, so the
        // word fades in and out.
        const double envelope = std::sin(M_PI * i / cSamples);
        // The peak is 4000 + 2000 plus noise of at most 300, so 6300 at most, well inside int16_t.
        samples[size_t(i)] = int16_t(envelope * (4000 * std::sin(2 * M_PI * f1 * (1 + glide * t) * t)
                                                 + 2000 * std::sin(2 * M_PI * f2 * t))
                                     + noise(random));
    }
    return samples;
}

// Raw keeps the template bytes for the benchmark that prepares them on every iteration, and
// prepared keeps them ready for the one that only matches.
struct TProject
{
    std::vector<std::vector<uint8_t>> raw;  // the templates as the board's memory holds them
    std::vector<voicematch::TPrepared> prepared;
    voicematch::TPrepared utterance;
};

const TProject &Project()
{
    // A function-local static is built once, on the first call. Each benchmark calls Project()
    // before its timed loop, so building the 100 templates is never timed.
    static const TProject project = [] {
        TProject p;
        for (int c = 0; c < cCommands; ++c) {
            // Template c comes from word seed c, so all 100 templates differ.
            p.raw.push_back(voicefeatures::ComputeTemplate(Word(c), 1 << 20));
            voicematch::TPrepared prepared;
            voicematch::PrepareTemplate(p.raw.back().data(), p.raw.back().size(), prepared);
            p.prepared.push_back(std::move(prepared));
        }
        const auto bytes = voicefeatures::ComputeTemplate(Word(7777), 1 << 20);
        voicematch::PrepareTemplate(bytes.data(), bytes.size(), p.utterance);
        return p;
    }();
    return project;
}

// The bound: every template's values read once.
void BM_ReadTemplates(benchmark::State &AState)
{
    const TProject &p = Project();
    for (auto _ : AState) {
        float sum = 0;
        // The values are summed and the sum is passed to DoNotOptimize, so the compiler cannot
        // drop the reads.
        for (const auto &t : p.prepared)
            for (float v : t.values)
                sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Recognise(benchmark::State &AState)
{
    const TProject &p = Project();
    // Only the matching is timed, since the utterance and the templates were prepared once in
    // Project.
    for (auto _ : AState)
        benchmark::DoNotOptimize(voicematch::Recognise(p.utterance, p.prepared, 15.0));
}

// What the board does per utterance when it reads the templates from its memory each time.
void BM_FeaturesPrepareAndRecognise(benchmark::State &AState)
{
    const TProject &p = Project();
    const std::vector<int16_t> word = Word(7777);
    // Each iteration redoes the utterance's features and prepares all 100 raw templates again
    // before matching.
    for (auto _ : AState) {
        const auto bytes = voicefeatures::ComputeTemplate(word, 1 << 20);
        voicematch::TPrepared utterance;
        voicematch::PrepareTemplate(bytes.data(), bytes.size(), utterance);
        std::vector<voicematch::TPrepared> templates;
        // Reserving keeps reallocation out of the timed loop.
        templates.reserve(p.raw.size());
        for (const auto &raw : p.raw) {
            voicematch::TPrepared t;
            voicematch::PrepareTemplate(raw.data(), raw.size(), t);
            templates.push_back(std::move(t));
        }
        benchmark::DoNotOptimize(voicematch::Recognise(utterance, templates, 15.0));
    }
}

BENCHMARK(BM_ReadTemplates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Recognise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeaturesPrepareAndRecognise)->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> FSeconds;

    void ReportRuns(const std::vector<Run> &AReports) override
    {
        // Only iteration runs without errors are kept, so aggregate rows are skipped. The adjusted
        // time is per iteration in the run's unit, and dividing by the unit's multiplier gives
        // seconds: 2.5 ms / 1e3 = 0.0025 s.
        for (const Run &run : AReports)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FSeconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The runs are passed on so the usual console table still prints.
        ConsoleReporter::ReportRuns(AReports);
    }

    void PrintRatios() const
    {
        // When BM_ReadTemplates was filtered out, read stays 0 and the ratio against it is
        // skipped.
        const double read = FSeconds.count("BM_ReadTemplates") ? FSeconds.at("BM_ReadTemplates") : 0;
        std::printf("\nRatios (lower is better): %d commands of %d frames, a %.1f s utterance\n", cCommands,
                    Project().prepared.front().frames, cUtteranceSeconds);
        for (const char *name : {"BM_Recognise", "BM_FeaturesPrepareAndRecognise"}) {
            if (!FSeconds.count(name))
                continue;
            const double s = FSeconds.at(name);
            if (read > 0)
                std::printf("  %-32s %10.1fx reading the templates once (DTW visits every frame pair)\n", name + 3,
                            s / read);
            // For example, 0.005 s per recognition over a 1.0 s utterance prints 0.0050x.
            std::printf("  %-32s %10.4fx the utterance's length  (target <= 0.1)\n", name + 3, s / cUtteranceSeconds);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    // Passing the reporter lets it collect the times that PrintRatios uses afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
