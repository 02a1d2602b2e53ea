#pragma once

#include "model/unProjectSettings.h"

#include <QString>

#include <array>

// Every value of a project's settings, pin aliases and initial pin states at one moment, as
// plain data: an edit of the settings is the pair of snapshots before and after it.
struct TSettingsSnapshot
{
    QString Acceptance;
    int Timeout = 0;
    int WordLength = 0;
    QString Noise;
    int Interface = 0;
    int DataRate = 0;
    std::array<QString, cPinCount> Aliases;
    std::array<bool, cPinCount> PinOn{};

    static TSettingsSnapshot Of(const TProjectSettings &ASettings);
    void ApplyTo(TProjectSettings &ASettings) const;

    friend bool operator==(const TSettingsSnapshot &, const TSettingsSnapshot &) = default;
};

// What an edit from ABefore to AAfter did, in the user's words ("Change word length",
// "Change alias of IO3"; "Change settings" when several values changed), and, when the edit
// touched exactly one text field, that field's key, so that typing in it can become one step.
struct TSettingsChange
{
    QString Text;
    QString TextField;
};
TSettingsChange DescribeSettingsChange(const TSettingsSnapshot &ABefore, const TSettingsSnapshot &AAfter);
