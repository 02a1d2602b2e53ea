#include "recognition/unCommandCheck.h"

#include <algorithm>

namespace commandcheck {

namespace {

voicematch::TPrepared PrepareOne(TTemplateBytes ATemplate, bool &AUsable)
{
    voicematch::TPrepared prepared;
    AUsable = ATemplate.data && ATemplate.size > 0
              && voicematch::PrepareTemplate(ATemplate.data, ATemplate.size, prepared) && prepared.frames > 0;
    return prepared;
}

} // namespace

TMatrix::TMatrix(int ACount)
    : FCount(std::max(ACount, 0)),
      FDistances(size_t(FCount) * size_t(FCount), voicematch::NO_MATCH),
      FUsable(size_t(FCount), 0)
{
    for (int i = 0; i < FCount; ++i)
        FDistances[size_t(i) * size_t(FCount) + size_t(i)] = 0;
}

void TMatrix::Set(int ARow, int AColumn, double ADistance)
{
    FDistances[size_t(ARow) * size_t(FCount) + size_t(AColumn)] = ADistance;
    FDistances[size_t(AColumn) * size_t(FCount) + size_t(ARow)] = ADistance;
}

std::vector<TPair> TMatrix::Within(double ALimit) const
{
    std::vector<TPair> pairs;
    for (int i = 0; i < FCount; ++i)
        for (int j = i + 1; j < FCount; ++j)
            if (At(i, j) <= ALimit)
                pairs.push_back({i, j, At(i, j)});
    std::stable_sort(pairs.begin(), pairs.end(), [](const TPair &A, const TPair &B) { return A.distance < B.distance; });
    return pairs;
}

TMatrix Check(const std::vector<TTemplateBytes> &ATemplates)
{
    const int n = int(ATemplates.size());
    TMatrix matrix(n);
    std::vector<voicematch::TPrepared> prepared(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool usable = false;
        prepared[size_t(i)] = PrepareOne(ATemplates[size_t(i)], usable);
        matrix.SetUsable(i, usable);
    }
    // The distance is symmetric: each pair once.
    for (int i = 0; i < n; ++i) {
        if (!matrix.Usable(i))
            continue;
        for (int j = i + 1; j < n; ++j)
            if (matrix.Usable(j))
                matrix.Set(i, j, voicematch::Distance(prepared[size_t(i)], prepared[size_t(j)]));
    }
    return matrix;
}

TPair Nearest(TTemplateBytes ACandidate, const std::vector<TTemplateBytes> &AOthers, int ASkip, double ALimit)
{
    TPair best;
    bool usable = false;
    const voicematch::TPrepared candidate = PrepareOne(ACandidate, usable);
    if (!usable)
        return best;
    for (int i = 0; i < int(AOthers.size()); ++i) {
        if (i == ASkip)
            continue;
        bool otherUsable = false;
        const voicematch::TPrepared other = PrepareOne(AOthers[size_t(i)], otherUsable);
        if (!otherUsable)
            continue;
        const double d = voicematch::Distance(candidate, other);
        if (d <= ALimit && d < best.distance)
            best = {i, -1, d};
    }
    // "first" names the other command; there is no second for a take not yet in the project.
    return best;
}

} // namespace commandcheck
