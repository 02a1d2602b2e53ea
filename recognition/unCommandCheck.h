#pragma once

// Which of a project's commands sound alike to the board: every pair of templates compared with
// the very distance the board recognises by (unVoiceMatch), so that a pair flagged here is a
// pair the board may confuse. Used by the recording and import cards, the "Check commands"
// card and `vocora-cli check`.
//
// A pair is risky when its distance is at most the acceptance threshold plus a margin: the board
// accepts a word up to the threshold (inclusive), and a take of one command lands some way off
// the stored template of the same command, so two templates a little above the threshold apart
// can still swap places once the user speaks.

#include "recognition/unVoiceMatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace commandcheck {

// The default margin above the acceptance threshold, in distance units.
constexpr double DEFAULT_MARGIN = 3.0;

// A template as the project holds it (header and frames); null or empty for a command with none.
struct TTemplateBytes
{
    const uint8_t *data = nullptr;
    size_t size = 0;
};

struct TPair
{
    int first = -1;   // first < second when both are set
    int second = -1;
    double distance = voicematch::NO_MATCH;
};

// The pairwise distances of a project's templates.
class TMatrix
{
public:
    TMatrix() = default;
    explicit TMatrix(int ACount);

    int Count() const { return FCount; }
    // 0 on the diagonal; NO_MATCH when either template is unusable or their lengths are too far
    // apart for the board to match them at all.
    double At(int ARow, int AColumn) const { return FDistances[size_t(ARow) * size_t(FCount) + size_t(AColumn)]; }
    void Set(int ARow, int AColumn, double ADistance);
    // False for a command whose template is missing or does not read as one.
    bool Usable(int AIndex) const { return FUsable[size_t(AIndex)] != 0; }
    void SetUsable(int AIndex, bool AUsable) { FUsable[size_t(AIndex)] = AUsable ? 1 : 0; }
    // The pairs (first < second) at most ALimit apart, nearest first.
    std::vector<TPair> Within(double ALimit) const;

private:
    int FCount = 0;
    std::vector<double> FDistances;
    std::vector<uint8_t> FUsable;
};

// The distance at which a pair becomes risky: up to and including the threshold plus the margin.
inline double RiskLimit(double AThreshold, double AMargin) { return AThreshold + AMargin; }

// Every pair of ATemplates compared, each once (the distance is symmetric), on a few threads
// when there are many.
TMatrix Check(const std::vector<TTemplateBytes> &ATemplates);

// Each of ARows against each of AColumns, row by row (ARows.size() x AColumns.size());
// NO_MATCH where either is unusable. For takes about to join a project: only the pairs that
// involve them.
std::vector<double> Distances(const std::vector<TTemplateBytes> &ARows, const std::vector<TTemplateBytes> &AColumns);

// The command among AOthers nearest to ACandidate, skipping index ASkip (the command being
// re-recorded; -1 for none), when it is at most ALimit away; first == -1 when none is.
TPair Nearest(TTemplateBytes ACandidate, const std::vector<TTemplateBytes> &AOthers, int ASkip, double ALimit);

} // namespace commandcheck
