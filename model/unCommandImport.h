#pragma once

// Voice commands taken over from another project: reading that project as the editor opens
// it, the check that a template can go into the open project, and the copies appended with
// indexes that continue the open project's. Shared by the editor and vocora-cli.

#include "model/unVoiceCommandList.h"

#include <QString>

#include <vector>

// Another project's commands and the word length they were recorded with.
struct TImportSource
{
    QString FileName;
    int32_t WordLengthMs = 0;
    TVoiceCommandList Commands;
};

// The project in AFileName read as the editor opens it (the project document's read). Throws
// EProjectError or ESettingsError when the editor would refuse it.
TImportSource ReadImportSource(const QString &AFileName);

// The longest word a project can hold: its word length, or less when the board takes only
// shorter words (ABoardLimitMs, 0 for none).
int32_t ImportWordLimitMs(int32_t ATargetWordLengthMs, int32_t ABoardLimitMs);

// Why ACommand cannot go into a project that holds words up to AWordLimitMs: it has no
// usable template, or its template is larger than such a word gives (a board computes a
// template from one word's recording and never makes it larger). Empty when it can.
QString ImportRefusal(const TVoiceCommand &ACommand, int32_t AWordLimitMs);

// Copies of the chosen commands with their recording, template, description and actions,
// numbered from AFirstIndex on.
std::vector<TVoiceCommand> ImportedCommands(const std::vector<const TVoiceCommand *> &AChosen, int32_t AFirstIndex);

// A word length as the settings page shows it: "1 s", "1.5 s".
QString WordLengthText(int32_t AMs);
