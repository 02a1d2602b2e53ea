/*
 * Builds the text of a source file that holds one named constant per voice command, in the
 * language chosen by TExportLanguage. Lines takes a TDialect for comment marks, line prefix and
 * endings. It writes a header comment, then a module or unit line where the language has one, and
 * for each command a comment block and a constant whose value is its position in the list.
 * FileText joins the lines as UTF-8 with CR LF, and WriteFile saves the text through SafeFile.
 * Constant names come from command names, with non-identifier characters replaced and clashes
 * suffixed.
 */
#include "model/unConstantsGenerator.h"

#include "model/unSafeFile.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

bool IsIdentifierChar(char32_t AChar)
{
    // Only ASCII letters, digits and underscore count, so an accented letter also becomes "_".
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || (AChar >= '0' && AChar <= '9')
           || AChar == '_';
}

// One "_" per code point outside the identifier characters, so that a character beyond the
// 16-bit range counts once like any other.
QString ReplaceNonIdentifier(const QString &AText, bool AUpperCase)
{
    QString result;
    result.reserve(AText.size());
    for (char32_t c : AText.toUcs4()) {
        if (AUpperCase && c >= 'a' && c <= 'z')
            c = c - 'a' + 'A';
        // Only identifier characters, all of them ASCII, reach the QChar conversion, so the
        // char16_t cast loses nothing.
        result.append(IsIdentifierChar(c) ? QChar(char16_t(c)) : QLatin1Char('_'));
    }
    return result;
}

struct TDialect
{
    const char *open;   // nullptr: no line
    const char *close;
    const char *prefix; // of commented lines
    const char *ending; // of the constant line
    // The file's final line. An empty text still appends an empty line, as it does for C.
    const char *last;
    // Braces end (or, where comments nest, open) a comment whatever comes before them.
    bool braces = false;
};

TDialect DialectOf(TExportLanguage ALanguage)
{
    switch (ALanguage) {
    case lngBasic:
        // Basic has no block comment: every comment line carries the "'" prefix. A null close also
        // makes CommentSafe skip escaping a closing mark.
        return {nullptr, nullptr, "'", "", "end."};
    case lngPascal:
        return {"{*", "*}", "", ";", "end.", true};
    case lngC:
    default:
        return {"/*", "*/", "", ";", ""};
    }
}

// A name or description is free text: a line break in it would end the comment line (in
// tandoBasic turning the rest into code), and a comment's closing mark would end the block.
QString CommentSafe(const QString &AText, const TDialect &ADialect)
{
    QString text = AText;
    // CR LF becomes one space first. The loop then turns each remaining lone break, and the
    // Unicode line and paragraph separators, into a space.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    if (ADialect.braces) {
        // Many Pascal dialects read "{*" as "{" and end the comment at the first "}"; some nest
        // comments at every "{". Round brackets read alike and are inert in a brace comment.
        text.replace(QLatin1Char('{'), QLatin1Char('('));
        text.replace(QLatin1Char('}'), QLatin1Char(')'));
    } else if (ADialect.close) {
        const QString close = QString::fromLatin1(ADialect.close);
        QString broken = close;
        broken.insert(1, QLatin1Char(' '));
        text.replace(close, broken);
    }
    return text;
}

} // namespace

std::vector<TConstantsCommand> ConstantsCommandsOf(const TVoiceCommandList &ACommands)
{
    std::vector<TConstantsCommand> result;
    result.reserve(ACommands.size());
    for (const auto &c : ACommands)
        result.push_back({c->GetName(), c->GetDescription(), c->GetLength()});
    return result;
}

namespace ConstantsGenerator {

QString FileFilter(TExportLanguage ALanguage)
{
    switch (ALanguage) {
    case lngBasic:
        return QStringLiteral("tandoBasic file (*.tbsc) | *.tbsc");
    case lngPascal:
        return QStringLiteral("tandoPascal file (*.tpsc) | *.tpsc");
    case lngC:
    default:
        return QStringLiteral("tandoC file (*.c) | *.c");
    }
}

QString FileExtension(TExportLanguage ALanguage)
{
    switch (ALanguage) {
    case lngBasic:
        return QStringLiteral("tbsc");
    case lngPascal:
        return QStringLiteral("tpsc");
    case lngC:
    default:
        return QStringLiteral("c");
    }
}

QString ConstantName(const QString &ACommandName)
{
    return ReplaceNonIdentifier(ACommandName, true);
}

QStringList UniqueConstantNames(const std::vector<TConstantsCommand> &ACommands)
{
    QStringList names;
    // taken holds every name already handed out, suffixed ones included, so a suffixed name cannot
    // clash either.
    QSet<QString> taken;
    for (size_t i = 0; i < ACommands.size(); ++i) {
        QString name = ConstantName(ACommands[i].Name);
        // Example: "go" then "GO" both give GO, and the second, at index 1, becomes GO_1. If GO_1
        // were taken too, it would grow to GO_1_1.
        while (taken.contains(name))
            name += QStringLiteral("_%1").arg(i);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

QString UnitName(const QString &AFileName)
{
    // completeBaseName drops only the last extension, so "my.file.tpsc" gives "my_file".
    const QString name = ReplaceNonIdentifier(QFileInfo(AFileName).completeBaseName(), false);
    if (name.isEmpty())
        return QStringLiteral("Unit");
    // An identifier cannot begin with a digit, so "123" becomes "Unit_123".
    if (name.front().isDigit())
        return QStringLiteral("Unit_") + name;
    return name;
}

QString LengthText(int32_t ALengthMs)
{
    // A negative length (a damaged document) keeps its sign once, in front.
    const int64_t ms = ALengthMs;
    // The value is widened to 64 bits so that negating the lowest int32_t cannot overflow.
    // Example: -1550 ms gives "-1.5", because the tenths are cut off, not rounded.
    const int64_t magnitude = ms < 0 ? -ms : ms;
    return QStringLiteral("%1%2.%3")
        .arg(ms < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000)
        .arg((magnitude % 1000) / 100);
}

QString DateText(const QDate &ADate)
{
    return QLocale::system().toString(ADate, QLocale::ShortFormat);
}

QString TimeText(const QTime &ATime)
{
    // The long format of a locale names the time zone ("t"); a clock time is what is meant.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing every "t" drops the zone, and trimming then removes the space it leaves at either
    // end.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(ATime, format.trimmed());
}

QStringList Lines(TExportLanguage ALanguage, const QString &AFileName, const std::vector<TConstantsCommand> &ACommands,
                  const QString &ADateText, const QString &ATimeText)
{
    const TDialect d = DialectOf(ALanguage);
    QStringList lines;
    const auto comment = [&](const QString &AText) {
        // Each comment line is the dialect's prefix, two spaces, then the text changed so that it
        // cannot end the comment.
        lines.append(QString::fromLatin1(d.prefix) + QStringLiteral("  ") + CommentSafe(AText, d));
    };
    const auto optional = [&](const char *ALine) {
        if (ALine)
            lines.append(QString::fromLatin1(ALine));
    };

    optional(d.open);
    comment(QStringLiteral("This file is generated by Vocora Software. It containts voice commands constants."));
    comment(QStringLiteral("Creation date: ") + ADateText);
    comment(QStringLiteral("Creation time: ") + ATimeText);
    // For Basic both open and close are null, so its header is only the prefixed lines.
    optional(d.close);
    lines.append(QString());
    if (ALanguage == lngBasic)
        lines.append(QStringLiteral("module ") + UnitName(AFileName));
    else if (ALanguage == lngPascal)
        lines.append(QStringLiteral("unit ") + UnitName(AFileName) + QLatin1Char(';'));
    lines.append(QString());

    const QStringList names = UniqueConstantNames(ACommands);
    for (size_t i = 0; i < ACommands.size(); ++i) {
        const TConstantsCommand &command = ACommands[i];
        const QString &name = names[qsizetype(i)];
        optional(d.open);
        comment(QStringLiteral("Name: ") + command.Name);
        // The index shown, like the constant's value, is the position in ACommands.
        comment(QStringLiteral("Index: %1").arg(i));
        comment(QStringLiteral("Length: ") + LengthText(command.LengthMs) + QStringLiteral(" s"));
        comment(QStringLiteral("Description: ") + command.Description);
        const QString plain = ConstantName(command.Name);
        // The note appears only when a clash forced a suffix, and it names both the plain name and
        // the one used.
        if (name != plain)
            comment(QStringLiteral("VCMD_%1 is already used by an earlier command: this one is VCMD_%2.")
                        .arg(plain, name));
        optional(d.close);
        // Example in C: a second command named "Lights on" gives "const VCMD_LIGHTS_ON = 1;".
        lines.append(QStringLiteral("const VCMD_%1 = %2%3").arg(name).arg(i).arg(QString::fromLatin1(d.ending)));
        lines.append(QString());
    }
    lines.append(QString::fromLatin1(d.last));
    return lines;
}

QByteArray FileText(TExportLanguage ALanguage, const QString &AFileName, const std::vector<TConstantsCommand> &ACommands,
                    const QString &ADateText, const QString &ATimeText)
{
    QByteArray text;
    for (const QString &line : Lines(ALanguage, AFileName, ACommands, ADateText, ATimeText)) {
        text.append(line.toUtf8());
        // Every line is followed by CR LF, the last one included.
        text.append("\r\n");
    }
    return text;
}

bool WriteFile(const QString &AFileName, const QByteArray &AText, QString *AError)
{
    const SafeFile::TResult result = SafeFile::Write(AFileName, AText);
    // AError may be null, and it is written only on failure.
    if (!result.Ok() && AError)
        *AError = result.Message;
    return result.Ok();
}

} // namespace ConstantsGenerator
