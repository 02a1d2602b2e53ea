#include "recognition/unCommandCheck.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace commandcheck {

namespace {

// Below this many template pairs starting threads costs more than it saves.
constexpr size_t PARALLEL_PAIRS = 64;
// However many processors there are, a check never takes more threads than this.
constexpr unsigned MAX_THREADS = 8;

voicematch::TPrepared PrepareOne(TTemplateBytes ATemplate, bool &AUsable)
{
    voicematch::TPrepared prepared;
    AUsable = ATemplate.data && ATemplate.size > 0
              && voicematch::PrepareTemplate(ATemplate.data, ATemplate.size, prepared) && prepared.frames > 0;
    return prepared;
}

struct TPreparedSet
{
    std::vector<voicematch::TPrepared> templates;
    std::vector<uint8_t> usable;
};

TPreparedSet PrepareAll(const std::vector<TTemplateBytes> &ATemplates)
{
    TPreparedSet set;
    set.templates.resize(ATemplates.size());
    set.usable.resize(ATemplates.size());
    for (size_t i = 0; i < ATemplates.size(); ++i) {
        bool usable = false;
        set.templates[i] = PrepareOne(ATemplates[i], usable);
        set.usable[i] = usable ? 1 : 0;
    }
    return set;
}

// ARow(r) for every r below ARows, the rows handed out one at a time to this thread and up to
// a few more (bounded by the processors), so that rows of unequal work still share out evenly.
// APairs, the work in all, decides whether threads are worth starting. Every row is done when
// it returns; the first exception of a row is thrown here.
template <class TRow>
void ForEachRow(int ARows, size_t APairs, const TRow &ARow)
{
    if (ARows <= 0)
        return;
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            for (int r = next.fetch_add(1); r < ARows; r = next.fetch_add(1))
                ARow(r);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next.store(ARows);  // the others stop after their current row
        }
    };
    unsigned threads = 1;
    if (APairs >= PARALLEL_PAIRS)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, std::min<unsigned>(MAX_THREADS, unsigned(ARows)));
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (...) {
            break;  // no thread (or no memory for one) to be had: fewer hands do the same rows
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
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
    // A pair the board cannot match at all is never risky, whatever the limit (even infinite).
    for (int i = 0; i < FCount; ++i)
        for (int j = i + 1; j < FCount; ++j)
            if (At(i, j) <= ALimit && At(i, j) != voicematch::NO_MATCH)
                pairs.push_back({i, j, At(i, j)});
    std::stable_sort(pairs.begin(), pairs.end(), [](const TPair &A, const TPair &B) { return A.distance < B.distance; });
    return pairs;
}

TMatrix Check(const std::vector<TTemplateBytes> &ATemplates)
{
    const int n = int(ATemplates.size());
    TMatrix matrix(n);
    const TPreparedSet prepared = PrepareAll(ATemplates);
    std::vector<int> usable;
    for (int i = 0; i < n; ++i) {
        matrix.SetUsable(i, prepared.usable[size_t(i)] != 0);
        if (matrix.Usable(i))
            usable.push_back(i);
    }
    // The distance is symmetric: each pair once, by the thread that has its upper row. No two
    // rows write the same cell.
    const int rows = int(usable.size());
    ForEachRow(rows, size_t(rows) * size_t(std::max(rows - 1, 0)) / 2, [&](int r) {
        const int i = usable[size_t(r)];
        for (int s = r + 1; s < rows; ++s) {
            const int j = usable[size_t(s)];
            matrix.Set(i, j, voicematch::Distance(prepared.templates[size_t(i)], prepared.templates[size_t(j)]));
        }
    });
    return matrix;
}

std::vector<double> Distances(const std::vector<TTemplateBytes> &ARows, const std::vector<TTemplateBytes> &AColumns)
{
    const size_t columns = AColumns.size();
    std::vector<double> distances(ARows.size() * columns, voicematch::NO_MATCH);
    const TPreparedSet rows = PrepareAll(ARows), others = PrepareAll(AColumns);
    ForEachRow(int(ARows.size()), ARows.size() * columns, [&](int r) {
        if (!rows.usable[size_t(r)])
            return;
        for (size_t c = 0; c < columns; ++c)
            if (others.usable[c])
                distances[size_t(r) * columns + c] = voicematch::Distance(rows.templates[size_t(r)], others.templates[c]);
    });
    return distances;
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
