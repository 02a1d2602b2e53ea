/*
 * Runs the check subcommand. Execute reads --margin and --json and opens the project. CheckProject
 * turns each command's voice pattern into a byte view, in command order, and commandcheck::Check
 * builds the matrix of distances between every pair. The pairs within the report's limit become
 * the risky list. CheckText prints the report as an aligned matrix with starred cells, and
 * CheckJson as one JSON object. The exit code follows the risky list, and any failure to read the
 * project maps to the usage code, never to the code for risky pairs.
 */
#include "cli/unCliCheck.h"

#include "model/unProjectSettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>

namespace CliTool {

namespace {

// Both Usage() and every usage error in Execute print this text.
const char *const cCheckUsage =
    "Usage: vocora-cli check PROJECT [--margin M] [--json]\n"
    "\n"
    "Compares the template of every voice command of PROJECT with every other one's, with the\n"
    "distance the board recognises by, and lists the pairs the board may confuse: those at most\n"
    "the project's acceptance threshold plus the margin M apart (the board accepts a word up to\n"
    "the threshold, and a take lands some way off its own template). M is a number of 0 or more;\n"
    "3 when not given.\n"
    "\n"
    "Prints the matrix of distances (\"*\": within the limit; \"-\": the two cannot be matched at\n"
    "all, their lengths too far apart or one without a usable template), then the risky pairs,\n"
    "nearest first, with their distance and the limit. --json prints the same as one JSON\n"
    "object: the commands, the threshold, the margin, the limit, the distances (one array per\n"
    "command, null for none) and the pairs.\n"
    "\n"
    "Exit codes: 0 no pair is within the limit, 1 some pair is (so that a firmware build can\n"
    "fail on it), 2 usage error, a PROJECT that cannot be read or that the editor would refuse\n"
    "(the reason on standard error).\n";

// Distances as the matrix and the pairs show them.
QString Number(double AValue)
{
    // Distances show one decimal, and a non-finite distance, a pair that cannot be matched, shows
    // "-".
    return std::isfinite(AValue) ? QString::number(AValue, 'f', 1) : QStringLiteral("-");
}

// A setting or the limit: its shortest form ("15", "12.5").
QString Setting(double AValue)
{
    // Six significant digits hide the float-to-double widening: a 12.3f threshold, which is
    // 12.300000190734863 as a double, prints "12.3".
    return QString::number(AValue, 'g', 6);
}

QJsonValue JsonNumber(double AValue)
{
    // Values are rounded to three decimals, so 12.34567 becomes 12.346. A non-finite value becomes
    // JSON null.
    return std::isfinite(AValue) ? QJsonValue(std::round(AValue * 1000) / 1000) : QJsonValue();
}

QString MatrixText(const TCheckReport &AReport)
{
    const int n = int(AReport.names.size());
    const auto rowName = [&](int ARow) { return QStringLiteral("%1 %2").arg(ARow).arg(AReport.names[ARow]); };
    // A pair within the limit is starred, so that it stands out in a large matrix.
    const auto cellText = [&](int ARow, int ACol) {
        // The diagonal is blank. Other cells get either a star or a space, so every cell has the
        // same width.
        if (ARow == ACol)
            return QString();
        const double d = AReport.matrix.At(ARow, ACol);
        return Number(d) + (std::isfinite(d) && d <= AReport.Limit() ? QStringLiteral("*") : QStringLiteral(" "));
    };
    int width = 0;
    for (int row = 0; row < n; ++row)
        width = std::max(width, int(rowName(row).size()));
    // The cell width starts at 6 and grows to the widest cell text; "1234.5*" makes it 7.
    int cell = 6;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            cell = std::max(cell, int(cellText(row, col).size()));
    QString out = QStringLiteral("Distances (*: within the limit; -: the two cannot be matched):\n");
    QString header(width, QLatin1Char(' '));
    for (int col = 0; col < n; ++col)
        header += QStringLiteral(" %1 ").arg(col, cell - 1);
    // The trailing spaces left by the markers and the header are trimmed from each line.
    const auto line = [](QString AText) {
        while (AText.endsWith(QLatin1Char(' ')))
            AText.chop(1);
        return AText + QLatin1Char('\n');
    };
    out += line(header);
    for (int row = 0; row < n; ++row) {
        QString text = rowName(row).leftJustified(width);
        for (int col = 0; col < n; ++col)
            text += QStringLiteral(" %1").arg(cellText(row, col), cell);
        out += line(text);
    }
    return out;
}

} // namespace

bool ParseMargin(const QString &AText, double &AMargin)
{
    // Only digits with an optional fraction, or a leading dot, pass: "3", "2.", ".5". A sign or an
    // exponent fails here, so a negative margin is refused before conversion.
    static const QRegularExpression decimal(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!decimal.match(AText).hasMatch())
        return false;
    bool ok = false;
    // The C locale makes "." the decimal point whatever the user's locale. The finite check
    // rejects any infinite result.
    const double value = QLocale::c().toDouble(AText, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    AMargin = value;
    return true;
}

TCheckReport CheckProject(const TOpenProject &AProject, double AMargin)
{
    TCheckReport report;
    std::vector<commandcheck::TTemplateBytes> templates;
    // Names and templates are filled in the same order, so index i means the same command in the
    // matrix, in the names and in the pairs. The byte views point into the commands' patterns,
    // which AProject still owns while Check runs.
    for (const auto &command : AProject.Commands()) {
        report.names << command->GetName();
        const QByteArray &pattern = command->GetVoicePattern();
        templates.push_back({reinterpret_cast<const uint8_t *>(pattern.constData()), size_t(pattern.size())});
    }
    // The threshold as the board gets it: the setting's float.
    report.threshold = double(AProject.Settings().GetMaxDistance());
    report.margin = AMargin;
    report.matrix = commandcheck::Check(templates);
    // Within returns the pairs at most Limit() apart; they are what decides the exit code.
    report.risky = report.matrix.Within(report.Limit());
    return report;
}

QString CheckText(const TCheckReport &AReport, const QString &AProjectFile)
{
    const int n = int(AReport.names.size());
    QString out = QStringLiteral("%1: %2 command(s); risky when at most %3 apart (threshold %4 + margin %5)\n")
                      .arg(QFileInfo(AProjectFile).fileName())
                      .arg(n)
                      .arg(Setting(AReport.Limit()), Setting(AReport.threshold), Setting(AReport.margin));
    // With no commands, no matrix is printed, only the header and "none".
    if (n > 0)
        out += QLatin1Char('\n') + MatrixText(AReport);
    out += QLatin1Char('\n');
    if (AReport.risky.empty()) {
        out += QStringLiteral("Risky pairs: none\n");
    } else {
        out += QStringLiteral("Risky pairs (%1):\n").arg(AReport.risky.size());
        for (const commandcheck::TPair &pair : AReport.risky)
            out += QStringLiteral("  \"%1\" (%2) and \"%3\" (%4): distance %5, the limit %6\n")
                       .arg(AReport.names[pair.first])
                       .arg(pair.first)
                       .arg(AReport.names[pair.second])
                       .arg(pair.second)
                       .arg(Number(pair.distance), Setting(AReport.Limit()));
    }
    // Commands without a usable template are named, so their rows of "-" are explained.
    QStringList unusable;
    for (int i = 0; i < n; ++i)
        if (!AReport.matrix.Usable(i))
            unusable << QStringLiteral("\"%1\" (%2)").arg(AReport.names[i]).arg(i);
    if (!unusable.isEmpty())
        out += QStringLiteral("Not compared, no usable template: %1\n").arg(unusable.join(QStringLiteral(", ")));
    return out;
}

QJsonObject CheckJson(const TCheckReport &AReport, const QString &AProjectFile)
{
    const int n = int(AReport.names.size());
    QJsonArray distances, usable;
    for (int row = 0; row < n; ++row) {
        QJsonArray cells;
        for (int col = 0; col < n; ++col)
            cells.append(JsonNumber(AReport.matrix.At(row, col)));
        distances.append(cells);
        // Usable runs alongside the distances, one entry per row.
        usable.append(AReport.matrix.Usable(row));
    }
    QJsonArray pairs;
    for (const commandcheck::TPair &pair : AReport.risky)
        pairs.append(QJsonObject{{QStringLiteral("first"), AReport.names[pair.first]},
                                 {QStringLiteral("firstIndex"), pair.first},
                                 {QStringLiteral("second"), AReport.names[pair.second]},
                                 {QStringLiteral("secondIndex"), pair.second},
                                 {QStringLiteral("distance"), JsonNumber(pair.distance)}});
    return QJsonObject{
        {QStringLiteral("project"), AProjectFile},
        {QStringLiteral("commands"), QJsonArray::fromStringList(AReport.names)},
        {QStringLiteral("threshold"), JsonNumber(AReport.threshold)},
        {QStringLiteral("margin"), JsonNumber(AReport.margin)},
        {QStringLiteral("limit"), JsonNumber(AReport.Limit())},
        {QStringLiteral("usable"), usable},
        {QStringLiteral("distances"), distances},
        {QStringLiteral("pairs"), pairs},
        {QStringLiteral("risky"), !AReport.risky.empty()},
    };
}

const char *TCheckCommand::Usage() const
{
    return cCheckUsage;
}

int TCheckCommand::Execute(const QStringList &AArguments, const TCliOutput &AOutput)
{
    const TCliArguments options(AArguments, {{{QStringLiteral("--margin")}, true}, {{QStringLiteral("--json")}, false}});
    if (!options.Error().isEmpty())
        return AOutput.UsageError(options.Error(), cCheckUsage);
    const QStringList positional = options.Positional();
    if (positional.size() != 1)
        return AOutput.UsageError(QStringLiteral("check takes one PROJECT"), cCheckUsage);
    // The default margin applies only when --margin is absent.
    double margin = commandcheck::DEFAULT_MARGIN;
    if (options.IsSet(QStringLiteral("--margin"))) {
        const QString text = options.Value(QStringLiteral("--margin"));
        if (!ParseMargin(text, margin))
            return AOutput.UsageError(QStringLiteral("--margin takes a number of 0 or more, not \"%1\"").arg(text), cCheckUsage);
    }

    // Exit 1 says the commands sound alike, so a project that cannot be read must not say it too.
    const QString projectFile = positional.first();
    // Opening, checking and printing all sit inside the try, so any exception ends in one Refused
    // line.
    try {
        const TOpenProject project(projectFile);
        const TCheckReport report = CheckProject(project, margin);
        if (options.IsSet(QStringLiteral("--json")))
            AOutput.Json(CheckJson(report, projectFile));
        else
            AOutput.Out(CheckText(report, projectFile));
        // cExitRefused is exit 1, the code the usage text gives for a risky pair.
        return report.risky.empty() ? cExitOk : cExitRefused;
    } catch (const std::exception &e) {
        // EProjectError and ESettingsError name the element and the problem, as for the other
        // commands; anything else (no memory for a huge matrix) still ends in one line.
        AOutput.Refused(projectFile, QString::fromUtf8(e.what()));
    }
    // This line is reached only through the catch.
    return cExitUsage;
}

} // namespace CliTool
