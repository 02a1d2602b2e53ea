/*
 * Implements the project settings: each list's items are built once, and the index fields select
 * among them, with -1 for no selection. Getters pull the number out of the selected item's text
 * and throw ESettingsError when there is none. Setters format a value as item text ("<n> s", "<n>
 * bps") and select the matching item, so any value without an item clears the selection. A setter
 * announces Changed() only when a field actually changes. CopyValues moves every value between two
 * holders through the ISettingsValues interface, keeping the receiver's value wherever the sender
 * cannot give one.
 */
#include "model/unProjectSettings.h"

#include "model/unConvertUtils.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

// The item's text with everything but the digits (and, where asked, ".") removed.
QString NumberPart(const QString &AText, bool AWithPoint)
{
    // Examples: "115200 bps" gives "115200", and "1.5 s" gives "1.5" with AWithPoint but "15"
    // without it.
    QString digits;
    for (const QChar c : AText)
        if (c.isDigit() || (AWithPoint && c == QLatin1Char('.')))
            digits += c;
    return digits;
}

QString ItemAt(const QStringList &AItems, int AIndex)
{
    // An index of -1 (no selection) or one past the end gives an empty text, which then fails
    // every number conversion, so the getters throw.
    return AIndex >= 0 && AIndex < AItems.size() ? AItems[AIndex] : QString();
}

bool ValidPin(int APinIndex)
{
    // Pin getters and setters ignore any index outside this range: a getter returns an empty alias
    // or false, and a setter changes nothing.
    return APinIndex >= 0 && APinIndex < cPinCount;
}

} // namespace

const QStringList &TProjectSettings::RecordingTimeoutItems()
{
    // A function-local static is built on the first call and shared afterwards, so the indices
    // stored in the fields stay meaningful for the program's whole run.
    static const QStringList items{QStringLiteral("5 s"), QStringLiteral("10 s"), QStringLiteral("15 s")};
    return items;
}

const QStringList &TProjectSettings::WordLengthItems()
{
    static const QStringList items{QStringLiteral("1 s"), QStringLiteral("1.5 s"), QStringLiteral("2 s")};
    return items;
}

const QStringList &TProjectSettings::NoiseLevelItems()
{
    static const QStringList items{QStringLiteral("Auto"), QStringLiteral("Custom...")};
    return items;
}

const QStringList &TProjectSettings::InterfaceItems()
{
    static const QStringList items{QStringLiteral("UART"), QStringLiteral("USB")};
    return items;
}

const QStringList &TProjectSettings::DataRateItems()
{
    static const QStringList items{QStringLiteral("4800 bps"),  QStringLiteral("9600 bps"),  QStringLiteral("14400 bps"),
                                   QStringLiteral("19200 bps"), QStringLiteral("28800 bps"), QStringLiteral("38400 bps"),
                                   QStringLiteral("56000 bps"), QStringLiteral("57600 bps"), QStringLiteral("115200 bps")};
    return items;
}

TProjectSettings::TProjectSettings(QObject *AParent) : QObject(AParent)
{
    SetDefaults();
}

void TProjectSettings::SetDefaults()
{
    // One announcement for the whole reset, and none when nothing changes.
    bool changed = false;
    // Generic over the field type, so one helper covers the texts, indices and pin flags alike.
    const auto put = [&changed](auto &AField, const auto &AValue) {
        if (AField != AValue) {
            AField = AValue;
            changed = true;
        }
    };
    put(FAcceptance, QString::fromLatin1(DefaultAcceptanceThreshold));
    put(FTimeout, 0);
    put(FWordLength, 0);
    put(FNoise, NoiseLevelItems().first());
    put(FInterface, 0);
    // The last item is the default rate, "115200 bps", at index 8.
    put(FDataRate, int(DataRateItems().size()) - 1);
    for (int i = 0; i < cPinCount; ++i) {
        // Pin 0 is named "IO1", so the aliases are numbered from 1.
        put(FAliases[size_t(i)], QStringLiteral("IO%1").arg(i + 1));
        put(FPinOn[size_t(i)], false);
    }
    if (changed)
        emit Changed();
}

void TProjectSettings::Assign(int &AField, int AValue, int ACount)
{
    // Any index outside the list becomes -1. For example, SetTTW(7) looks up "7 s", gets -1 and
    // clears the selection.
    const int value = AValue >= 0 && AValue < ACount ? AValue : -1;
    if (AField == value)
        return;
    AField = value;
    emit Changed();
}

void TProjectSettings::SetAcceptanceThresholdText(const QString &AText)
{
    if (FAcceptance == AText)
        return;
    FAcceptance = AText;
    emit Changed();
}

void TProjectSettings::SetRecordingTimeoutIndex(int AIndex)
{
    Assign(FTimeout, AIndex, int(RecordingTimeoutItems().size()));
}

void TProjectSettings::SetWordLengthIndex(int AIndex)
{
    Assign(FWordLength, AIndex, int(WordLengthItems().size()));
}

void TProjectSettings::SetInterfaceIndex(int AIndex)
{
    Assign(FInterface, AIndex, int(InterfaceItems().size()));
}

void TProjectSettings::SetDataRateIndex(int AIndex)
{
    Assign(FDataRate, AIndex, int(DataRateItems().size()));
}

bool TProjectSettings::IsDecimalNumber(const QString &AText)
{
    // Digits with at most one separator, and at least one digit.
    int separators = 0, digits = 0;
    // A locale with no decimal point falls back to "."; otherwise its separator is accepted
    // alongside "." and ",".
    const QChar system = QLocale().decimalPoint().isEmpty() ? QLatin1Char('.') : QLocale().decimalPoint().front();
    for (const QChar c : AText) {
        // Only ASCII digits count, so other scripts' digits are rejected. Examples: "12,5" passes,
        // "1.2.3" fails on the second separator, and "-5" and "" fail.
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == system)
            ++separators;
        else
            return false;
    }
    return digits > 0 && separators <= 1;
}

bool TProjectSettings::IsWholeNumber(const QString &AText)
{
    bool ok = false;
    AText.toInt(&ok);
    return ok;
}

QString TProjectSettings::ShortestText(float AValue)
{
    // Fixed notation: the page and the documents take decimals only, and the shortest text
    // overall turns 100000 into "1e+05". The smallest float needs 47 characters this way.
    char buffer[64];
    // Fixed notation with no precision gives the shortest text that round-trips, for example 1.5f
    // as "1.5". If that does not fit the buffer, the general shortest form is used.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed);
    if (result.ec != std::errc())
        result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString TProjectSettings::NoiseLevelTextOf(const QString &AText)
{
    if (AText == NoiseLevelItems().first())
        return AText;
    // The text the board's level is taken from (ThresholdOf), so that page and board agree.
    bool ok = false;
    // Whole numbers are read only after IsWholeNumber passes. Examples: "-3" gives "0", while
    // "abc" and a number beyond int range give "50".
    const int value = IsWholeNumber(AText) ? AText.toInt(&ok) : 0;
    if (!ok)
        return QString::number(DefaultThreshold);
    return value < 0 ? QStringLiteral("0") : AText;
}

void TProjectSettings::CopyValues(const ISettingsValues &AFrom, ISettingsValues &ATo)
{
    // Only a getter that throws ESettingsError is skipped: that value is left out and the rest are
    // still copied.
    const auto copy = [](auto AGet, auto ASet) {
        try {
            ASet(AGet());
        } catch (const ESettingsError &) {
            // Nothing to give: the receiver keeps its own value.
        }
    };
    copy([&] { return AFrom.GetWordLengthMs(); }, [&](int32_t AValue) { ATo.SetWordLength(AValue); });
    ATo.SetMaxDistance(AFrom.GetMaxDistance());
    copy([&] { return AFrom.GetTTW(); }, [&](int32_t AValue) { ATo.SetTTW(AValue); });
    ATo.SetThresholdString(AFrom.GetThresholdString());
    // A list without a selection names no interface.
    if (const QString intf = AFrom.GetCommIntfName(); !intf.isEmpty())
        ATo.SetCommIntf(intf);
    copy([&] { return AFrom.GetDataRate(); }, [&](int32_t AValue) { ATo.SetDataRate(AValue); });
    for (int i = 0; i < cPinCount; ++i) {
        ATo.SetPinAlias(i, AFrom.GetPinAlias(i));
        ATo.SetPinOn(i, AFrom.GetPinOn(i));
    }
}

float TProjectSettings::GetMaxDistance() const
{
    if (!IsDecimalNumber(FAcceptance))
        return DefaultMaxDistance;
    QString text = FAcceptance;
    // The single separator, whichever character it is, becomes "." so the locale-independent
    // toFloat reads it. For example, "12,5" is read as 12.5.
    for (QChar &c : text)
        if (!c.isDigit())
            c = QLatin1Char('.');
    bool ok = false;
    const float value = text.toFloat(&ok); // QString::toFloat reads "." whatever the locale
    return ok && std::isfinite(value) ? value : DefaultMaxDistance;
}

void TProjectSettings::SetMaxDistance(float AValue)
{
    // What the page's field would make of it: a text that is no decimal number (a negative
    // value) becomes the default.
    const QString text = ShortestText(AValue);
    SetAcceptanceThresholdText(IsDecimalNumber(text) ? text : QStringLiteral("15"));
}

int32_t TProjectSettings::GetTTW() const
{
    bool ok = false;
    // Selected index 1 gives "10 s", read as 10. With no selection the text is empty and toInt
    // fails.
    const int32_t value = NumberPart(ItemAt(RecordingTimeoutItems(), FTimeout), false).toInt(&ok);
    if (!ok)
        throw ESettingsError("Not valid ttw");
    return value;
}

void TProjectSettings::SetTTW(int32_t AValue)
{
    // SetTTW(15) selects "15 s" at index 2; a value with no item clears the selection.
    SetRecordingTimeoutIndex(int(RecordingTimeoutItems().indexOf(QStringLiteral("%1 s").arg(AValue))));
}

int32_t TProjectSettings::GetWordLengthMs() const
{
    bool ok = false;
    const double seconds = NumberPart(ItemAt(WordLengthItems(), FWordLength), true).toDouble(&ok);
    if (!ok)
        throw ESettingsError("Not valid buffer size");
    // "1.5" becomes 1500 ms; rounding absorbs float error in the product.
    return int32_t(std::lround(seconds * 1000.0));
}

void TProjectSettings::SetWordLength(int32_t AValueMs)
{
    // 1500 ms gives "1.5 s" (index 1) and 1000 ms gives "1 s". 1200 ms gives "1.2 s", which is no
    // item, so the selection is cleared.
    const QString item = ShortestText(float(AValueMs / 1000.0)) + QStringLiteral(" s");
    SetWordLengthIndex(int(WordLengthItems().indexOf(item)));
}

int32_t TProjectSettings::GetBufferSize() const
{
    bool ok = false;
    const float seconds = NumberPart(ItemAt(WordLengthItems(), FWordLength), true).toFloat(&ok);
    if (!ok)
        throw ESettingsError("Not valid buffer size");
    // Reads the same item as GetWordLengthMs but passes the seconds on as a float instead of
    // milliseconds.
    return TConvertUtils::LengthSToBufferSize(seconds);
}

void TProjectSettings::SetThresholdString(const QString &AValue)
{
    if (FNoise == AValue)
        return;
    FNoise = AValue;
    emit Changed();
}

int32_t TProjectSettings::GetThreshold() const
{
    return ThresholdOf(FNoise);
}

int32_t TProjectSettings::ThresholdOf(const QString &ANoiseText)
{
    // This is a substring test, so any text containing "Auto" counts as automatic.
    if (ANoiseText.contains(QLatin1String("Auto")))
        return -1;
    bool ok = false;
    const int32_t value = ANoiseText.toInt(&ok);
    // The page takes digits only; a level below 0 (from a document) is 0, the lowest there
    // is. Taken as it is, -1 would mean "Auto" and -5 a level of 4294967291 on the board.
    return ok ? (value < 0 ? 0 : value) : DefaultThreshold;
}

QString TProjectSettings::GetCommIntfName() const
{
    return ItemAt(InterfaceItems(), FInterface);
}

void TProjectSettings::SetCommIntf(const QString &AName)
{
    SetInterfaceIndex(int(InterfaceItems().indexOf(AName)));
}

int32_t TProjectSettings::GetCommIntf() const
{
    return CommIntfOf(GetCommIntfName());
}

int32_t TProjectSettings::CommIntfOf(const QString &AIntfName)
{
    // An empty name (no selection) and "USB" both give 0.
    return AIntfName.contains(QLatin1String("UART")) ? 1 : 0;
}

int32_t TProjectSettings::GetDataRate() const
{
    bool ok = false;
    const int32_t value = NumberPart(ItemAt(DataRateItems(), FDataRate), true).toInt(&ok);
    if (!ok)
        throw ESettingsError("Not valid data rate");
    return value;
}

void TProjectSettings::SetDataRate(int32_t AValue)
{
    // SetDataRate(9600) selects "9600 bps" at index 1.
    SetDataRateIndex(int(DataRateItems().indexOf(QStringLiteral("%1 bps").arg(AValue))));
}

QString TProjectSettings::GetPinAlias(int APinIndex) const
{
    return ValidPin(APinIndex) ? FAliases[size_t(APinIndex)] : QString();
}

void TProjectSettings::SetPinAlias(int APinIndex, const QString &AAlias)
{
    if (!ValidPin(APinIndex) || FAliases[size_t(APinIndex)] == AAlias)
        return;
    FAliases[size_t(APinIndex)] = AAlias;
    emit Changed();
}

bool TProjectSettings::GetPinOn(int APinIndex) const
{
    return ValidPin(APinIndex) && FPinOn[size_t(APinIndex)];
}

void TProjectSettings::SetPinOn(int APinIndex, bool AOn)
{
    if (!ValidPin(APinIndex) || FPinOn[size_t(APinIndex)] == AOn)
        return;
    FPinOn[size_t(APinIndex)] = AOn;
    emit Changed();
}

uint32_t TProjectSettings::GetPinsState() const
{
    return PinsStateOf(*this);
}

uint32_t TProjectSettings::PinsStateOf(const ISettingsValues &AValues)
{
    // Pin i sets bit i. For example, pins 0 and 2 on give 0b101, which is 5; bits above the pin
    // count stay 0.
    uint32_t bits = 0;
    for (int i = 0; i < cPinCount; ++i)
        if (AValues.GetPinOn(i))
            bits |= 1u << i;
    return bits;
}
