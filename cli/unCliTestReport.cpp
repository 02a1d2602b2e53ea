/*
 * Turns a TTestReport into either printed text or one JSON object, using the same per-file
 * results, confusion counts and threshold summary for both. The confusion matrix lives in
 * AReport.cells, keyed by (row, column) pairs, and a pair absent from it counts 0. Rows run over
 * the commands plus one extra row n for files meant to be no command. Columns run over the
 * commands plus one extra column n for a rejection. Up to cDenseMatrixCommands commands both forms
 * print every cell, and beyond that only the stored ones.
 */
#include "cli/unCliTestReport.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace CliTool {

namespace {

QString Number(double AValue)
{
    return std::isfinite(AValue) ? QString::number(AValue, 'f', 2) : QStringLiteral("none");
}

QJsonValue JsonNumber(double AValue)
{
    // Rounded to three decimals, e.g. 12.34567 gives 12.346; a non-finite value becomes JSON null,
    // since JSON has no infinity.
    return std::isfinite(AValue) ? QJsonValue(std::round(AValue * 1000) / 1000) : QJsonValue();
}

int Count(const TTestReport &AReport, int ARow, int AColumn)
{
    // A pair never stored counts as 0, which lets the dense matrix be printed from the sparse map.
    const auto it = AReport.cells.find({ARow, AColumn});
    return it == AReport.cells.end() ? 0 : it->second;
}

QString Label(const TTestReport &AReport, int AIndex)
{
    // cRejected yields an empty name; any other index is used directly, so it must be a valid
    // position in names.
    return AIndex == cRejected ? QString() : AReport.names[AIndex];
}

QJsonObject FileJson(const TTestReport &AReport, const TFileResult &r)
{
    QJsonObject o{{QStringLiteral("file"), r.path}};
    // An unreadable file gets only its path and the error, because the matching fields mean
    // nothing for it.
    if (!r.error.isEmpty()) {
        o[QStringLiteral("error")] = r.error;
        return o;
    }
    // expected is null for a file meant to be no command, while expectedIndex still carries
    // cRejected.
    o[QStringLiteral("expected")] = r.expected == cRejected ? QJsonValue() : QJsonValue(Label(AReport, r.expected));
    o[QStringLiteral("expectedIndex")] = r.expected;
    // recognised is named only when accepted, but nearestIndex and distance still show the closest
    // command of a rejected file.
    o[QStringLiteral("recognised")] = r.accepted ? QJsonValue(Label(AReport, r.nearest)) : QJsonValue();
    o[QStringLiteral("recognisedIndex")] = r.Recognised();
    o[QStringLiteral("nearestIndex")] = r.nearest;
    o[QStringLiteral("distance")] = JsonNumber(r.distance);
    o[QStringLiteral("heard")] = r.heard;
    o[QStringLiteral("correct")] = r.Correct();
    return o;
}

QJsonObject ConfusionJson(const TTestReport &AReport)
{
    // Both loops below run to n inclusive for the extra none row and rejected column, giving (n+1)
    // by (n+1) counts, e.g. 33 by 33 for 32 commands.
    const int n = int(AReport.names.size());
    QJsonObject confusion;
    if (n <= cDenseMatrixCommands) {
        confusion[QStringLiteral("rows")] = QStringLiteral("expected: the commands, then none");
        confusion[QStringLiteral("columns")] = QStringLiteral("recognised: the commands, then rejected");
        QJsonArray rows;
        for (int row = 0; row <= n; ++row) {
            QJsonArray counts;
            for (int col = 0; col <= n; ++col)
                counts.append(Count(AReport, row, col));
            rows.append(counts);
        }
        confusion[QStringLiteral("counts")] = rows;
    } else {
        confusion[QStringLiteral("rows")] = QStringLiteral("expectedIndex: a command, or -1 for none");
        confusion[QStringLiteral("columns")] = QStringLiteral("recognisedIndex: a command, or -1 for rejected");
        QJsonArray list;
        // Index n in either place is written as cRejected, which the labels above call -1; with 40
        // commands a cell (40, 3) appears as expectedIndex -1, recognisedIndex 3.
        for (const auto &[cell, count] : AReport.cells)
            list.append(QJsonObject{{QStringLiteral("expectedIndex"), cell.first == n ? cRejected : cell.first},
                                    {QStringLiteral("recognisedIndex"), cell.second == n ? cRejected : cell.second},
                                    {QStringLiteral("count"), count}});
        confusion[QStringLiteral("cells")] = list;
    }
    return confusion;
}

QString FileLine(const TTestReport &AReport, const TFileResult &r)
{
    // For an unreadable file only its name and the error are used; no other field is consulted.
    if (!r.error.isEmpty())
        return QStringLiteral("%1: cannot be read: %2\n").arg(r.name, r.error);
    const QString meant = r.expected == cRejected ? QStringLiteral("(none)") : QStringLiteral("\"%1\"").arg(Label(AReport, r.expected));
    QString got;
    // The outcomes are tested in this order: nothing heard comes first, then acceptance, then a
    // rejection with a nearest command (nearest >= 0), and last a rejection with no candidate at
    // all.
    if (!r.heard)
        got = QStringLiteral("rejected, nothing heard");
    else if (r.accepted)
        got = QStringLiteral("\"%1\" (%2), distance %3").arg(Label(AReport, r.nearest)).arg(r.nearest).arg(Number(r.distance));
    else if (r.nearest >= 0)
        got = QStringLiteral("rejected, nearest \"%1\" (%2) at %3").arg(Label(AReport, r.nearest)).arg(r.nearest).arg(Number(r.distance));
    else
        got = QStringLiteral("rejected, no command near");
    // "  WRONG" is appended whenever Correct() is false.
    return QStringLiteral("%1: %2 -> %3%4\n").arg(r.name, meant, got, r.Correct() ? QString() : QStringLiteral("  WRONG"));
}

QString MatrixText(const TTestReport &AReport)
{
    const int n = int(AReport.names.size());
    // Rows below n show index and name, e.g. "2 Fan"; row n is the none row. The sparse list uses
    // the same labels for its columns.
    const auto rowName = [&](int ARow) {
        return ARow < n ? QStringLiteral("%1 %2").arg(ARow).arg(AReport.names[ARow]) : QStringLiteral("(none)");
    };
    QString out;
    if (n <= cDenseMatrixCommands) {
        out += QStringLiteral("\nConfusion matrix (rows: meant; columns: recognised; - rejected):\n");
        // The label column is at least 6 wide, enough for "(none)", and grows to the longest
        // "index name" label, so every row lines up.
        int width = 6;
        for (int row = 0; row < n; ++row)
            width = std::max(width, int(rowName(row).size()));
        out += QString().leftJustified(width);
        // Each header is an index right-aligned in 4 characters after a space, the same 5
        // characters each count takes below; the final "    -" heads the rejected column.
        for (int c = 0; c < n; ++c)
            out += QStringLiteral(" %1").arg(c, 4);
        out += QStringLiteral("    -\n");
        for (int row = 0; row <= n; ++row) {
            out += rowName(row).leftJustified(width);
            for (int col = 0; col <= n; ++col)
                out += QStringLiteral(" %1").arg(Count(AReport, row, col), 4);
            out += QLatin1Char('\n');
        }
    } else {
        out += QStringLiteral("\nConfusion matrix of %1 commands, the cells that are not 0 (meant -> recognised: files; - rejected):\n")
                   .arg(n);
        // Only stored cells are printed; column n shows as "-" for a rejection, while row n gets
        // rowName's "(none)".
        for (const auto &[cell, count] : AReport.cells)
            out += QStringLiteral("%1 -> %2: %3\n")
                       .arg(rowName(cell.first), cell.second < n ? rowName(cell.second) : QStringLiteral("-"),
                            QString::number(count));
    }
    return out;
}

} // namespace

// Accuracy is rounded to one decimal, matching the text's 'f', 1, while the distances and
// thresholds go through JsonNumber with three.
QJsonObject ReportJson(const TTestReport &AReport, const QString &AProjectFile)
{
    QJsonArray files;
    for (const TFileResult &r : AReport.files)
        files.append(FileJson(AReport, r));
    // "to" becomes null when best.high is not finite, which the text form reports as a threshold
    // with no upper bound.
    const TBestThreshold &best = AReport.best;
    return QJsonObject{
        {QStringLiteral("project"), AProjectFile},
        {QStringLiteral("commands"), QJsonArray::fromStringList(AReport.names)},
        {QStringLiteral("threshold"), AReport.threshold},
        {QStringLiteral("files"), files},
        {QStringLiteral("confusion"), ConfusionJson(AReport)},
        {QStringLiteral("read"), AReport.read},
        {QStringLiteral("unreadable"), AReport.unreadable},
        {QStringLiteral("correct"), AReport.correct},
        {QStringLiteral("accuracy"), std::round(AReport.accuracy * 10) / 10},
        {QStringLiteral("falseAccepts"), AReport.falseAccepts},
        {QStringLiteral("falseRejects"), AReport.falseRejects},
        {QStringLiteral("confusions"), AReport.confusions},
        {QStringLiteral("errorsAtThreshold"), AReport.errorsAtThreshold},
        {QStringLiteral("bestThreshold"), QJsonObject{{QStringLiteral("threshold"), JsonNumber(best.Threshold())},
                                                      {QStringLiteral("margin"), JsonNumber(best.Margin())},
                                                      {QStringLiteral("from"), JsonNumber(best.low)},
                                                      {QStringLiteral("to"), JsonNumber(best.high)},
                                                      {QStringLiteral("errors"), best.errors}}},
    };
}

// The per-file lines come first, then the matrix, then the totals and the threshold summary.
QString ReportText(const TTestReport &AReport)
{
    QString out;
    for (const TFileResult &r : AReport.files)
        out += FileLine(AReport, r);
    out += MatrixText(AReport);
    const TBestThreshold &best = AReport.best;
    // read and unreadable are counted apart, and the fraction printed beside the accuracy is
    // correct out of read.
    out += QStringLiteral("\nFiles: %1 read, %2 unreadable\n").arg(AReport.read).arg(AReport.unreadable);
    out += QStringLiteral("Accuracy: %1% (%2 of %3)\n")
               .arg(QString::number(AReport.accuracy, 'f', 1))
               .arg(AReport.correct)
               .arg(AReport.read);
    out += QStringLiteral("At the threshold %1: %2 false accept(s), %3 false reject(s), %4 confusion(s)\n")
               .arg(QString::number(AReport.threshold, 'g', 6))
               .arg(AReport.falseAccepts)
               .arg(AReport.falseRejects)
               .arg(AReport.confusions);
    // A finite best.high means some file to be rejected caps the range, so a threshold and margin
    // can be given; otherwise only the lower end is known.
    if (std::isfinite(best.high))
        out += QStringLiteral("Best threshold: %1 with margin %2 (%3 error(s) from %4 to %5)\n")
                   .arg(Number(best.Threshold()), Number(best.Margin()))
                   .arg(best.errors)
                   .arg(Number(best.low), Number(best.high));
    else
        out += QStringLiteral("Best threshold: %1 or more (%2 error(s); no file to reject limits it)\n")
                   .arg(Number(best.low))
                   .arg(best.errors);
    return out;
}

} // namespace CliTool
