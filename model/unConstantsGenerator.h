#pragma once

// The command indexes of a project as named constants in a source file for tandoC, tandoBasic
// or tandoPascal. Pure text: the export card and the command-line tool share it.

#include "model/unVoiceCommandList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

enum TExportLanguage : int { lngC = 0, lngBasic = 1, lngPascal = 2 };

// What the export needs of one command, in the order of the project's command list.
struct TConstantsCommand
{
    QString Name;
    QString Description;
    int32_t LengthMs = 0;
};

std::vector<TConstantsCommand> ConstantsCommandsOf(const TVoiceCommandList &ACommands);

namespace ConstantsGenerator {

// "tandoC file (*.c) | *.c" and its kin: the save dialog's filter for a language.
QString FileFilter(TExportLanguage ALanguage);
// "c", "tbsc", "tpsc".
QString FileExtension(TExportLanguage ALanguage);

// The name after "VCMD_": a-z made upper case, then every code point outside A-Z, a-z, 0-9
// and "_" replaced by one "_".
QString ConstantName(const QString &ACommandName);
// The constant names of all commands: each as ConstantName gives it, except that a name
// already taken by an earlier command gets "_" and its own index appended (repeated until it
// is free), so that the file always compiles.
QStringList UniqueConstantNames(const std::vector<TConstantsCommand> &ACommands);
// The module or unit name: the file's name without folder and extension, every code point
// outside A-Z, a-z, 0-9 and "_" replaced by "_". A name that would be empty or start with a
// digit is no identifier; it gets "Unit_" in front ("Unit" alone for an empty name).
QString UnitName(const QString &AFileName);
// "1.5" for 1500 ms: whole seconds, ".", tenths truncated (1999 ms gives "1.9").
QString LengthText(int32_t ALengthMs);

// Today's date in the system's short format, the time in its long format (without a zone).
QString DateText(const QDate &ADate);
QString TimeText(const QTime &ATime);

// The file's lines, without line ends.
QStringList Lines(TExportLanguage ALanguage, const QString &AFileName, const std::vector<TConstantsCommand> &ACommands,
                  const QString &ADateText, const QString &ATimeText);
// The whole file: every line followed by CR LF, in UTF-8 without a byte-order mark.
QByteArray FileText(TExportLanguage ALanguage, const QString &AFileName, const std::vector<TConstantsCommand> &ACommands,
                    const QString &ADateText, const QString &ATimeText);
// Writes the text under exactly AFileName, replacing a file there only once the new one is
// whole. False with the reason in AError when it cannot be written.
bool WriteFile(const QString &AFileName, const QByteArray &AText, QString *AError = nullptr);

} // namespace ConstantsGenerator
