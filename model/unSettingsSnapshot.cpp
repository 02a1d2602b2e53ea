/*
 * Captures every project setting, pin alias and initial pin state as a plain snapshot, writes one
 * back, and names the edit between two snapshots in the user's words. Of reads each value through
 * the settings' getters and ApplyTo sets the same values through the matching setters.
 * DescribeSettingsChange compares the two snapshots field by field and keeps a text, and a
 * text-field key where there is one, for each difference.
 */
#include "model/unSettingsSnapshot.h"

#include <QStringList>

TSettingsSnapshot TSettingsSnapshot::Of(const TProjectSettings &ASettings)
{
    TSettingsSnapshot s;
    s.Acceptance = ASettings.AcceptanceThresholdText();
    s.Timeout = ASettings.RecordingTimeoutIndex();
    s.WordLength = ASettings.WordLengthIndex();
    s.Noise = ASettings.GetThresholdString();
    s.Interface = ASettings.InterfaceIndex();
    s.DataRate = ASettings.DataRateIndex();
    for (int i = 0; i < cPinCount; ++i) {
        s.Aliases[size_t(i)] = ASettings.GetPinAlias(i);
        s.PinOn[size_t(i)] = ASettings.GetPinOn(i);
    }
    return s;
}

// Sets every field whether it changed or not, including all cPinCount aliases and pin states.
void TSettingsSnapshot::ApplyTo(TProjectSettings &ASettings) const
{
    ASettings.SetAcceptanceThresholdText(Acceptance);
    ASettings.SetRecordingTimeoutIndex(Timeout);
    ASettings.SetWordLengthIndex(WordLength);
    ASettings.SetThresholdString(Noise);
    ASettings.SetInterfaceIndex(Interface);
    ASettings.SetDataRateIndex(DataRate);
    for (int i = 0; i < cPinCount; ++i) {
        ASettings.SetPinAlias(i, Aliases[size_t(i)]);
        ASettings.SetPinOn(i, PinOn[size_t(i)]);
    }
}

TSettingsChange DescribeSettingsChange(const TSettingsSnapshot &ABefore, const TSettingsSnapshot &AAfter)
{
    QStringList texts;
    QStringList fields;
    // Appends to texts and fields together, so both lists keep the same index; a difference with
    // no text field adds an empty key.
    const auto check = [&](bool ADiffers, const QString &AText, const QString &ATextField = QString()) {
        if (!ADiffers)
            return;
        texts.append(AText);
        fields.append(ATextField);
    };
    check(ABefore.Acceptance != AAfter.Acceptance, QStringLiteral("Change acceptance threshold"),
          QStringLiteral("acceptance"));
    check(ABefore.Timeout != AAfter.Timeout, QStringLiteral("Change recording timeout"));
    check(ABefore.WordLength != AAfter.WordLength, QStringLiteral("Change word length"));
    check(ABefore.Noise != AAfter.Noise, QStringLiteral("Change noise level"), QStringLiteral("noise"));
    check(ABefore.Interface != AAfter.Interface, QStringLiteral("Change notify master"));
    check(ABefore.DataRate != AAfter.DataRate, QStringLiteral("Change data rate"));
    for (int i = 0; i < cPinCount; ++i) {
        // The key uses the zero-based pin code: the alias of IO3 gives "alias2".
        check(ABefore.Aliases[size_t(i)] != AAfter.Aliases[size_t(i)],
              QStringLiteral("Change alias of %1").arg(PinName(i)), QStringLiteral("alias%1").arg(i));
        check(ABefore.PinOn[size_t(i)] != AAfter.PinOn[size_t(i)],
              QStringLiteral("Change initial state of %1").arg(PinName(i)));
    }
    // No difference gives an empty Text and TextField.
    if (texts.isEmpty())
        return {};
    // A pin whose alias and initial state both changed counts as two differences and gives "Change
    // settings" with no key.
    if (texts.size() > 1)
        return {QStringLiteral("Change settings"), QString()};
    // Exactly one difference: its text, and its key only for acceptance, noise or an alias.
    return {texts.first(), fields.first()};
}
