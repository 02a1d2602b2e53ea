#pragma once

#include "model/unVoiceCommand.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>

// A settings value that cannot be read (a list without a selection or whose item holds no
// number): "Not valid data rate", "Not valid buffer size", "Not valid ttw".
class ESettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the project serializer reads from and writes to the holder of a project's settings,
// pin aliases and initial pin states: the settings page in the editor, the settings model
// alone in the command-line tool, the fuzz target and the benchmark.
class ISettingsValues
{
public:
    virtual ~ISettingsValues() = default;
    virtual float GetMaxDistance() const = 0;
    virtual void SetMaxDistance(float AValue) = 0;
    virtual int32_t GetTTW() const = 0;
    virtual void SetTTW(int32_t AValue) = 0;
    virtual int32_t GetWordLengthMs() const = 0;
    virtual void SetWordLength(int32_t AValueMs) = 0;
    virtual QString GetThresholdString() const = 0;
    virtual void SetThresholdString(const QString &AValue) = 0;
    virtual QString GetCommIntfName() const = 0;
    virtual void SetCommIntf(const QString &AName) = 0;
    virtual int32_t GetDataRate() const = 0;
    virtual void SetDataRate(int32_t AValue) = 0;
    virtual QString GetPinAlias(int APinIndex) const = 0;
    virtual void SetPinAlias(int APinIndex, const QString &AAlias) = 0;
    virtual bool GetPinOn(int APinIndex) const = 0;
    virtual void SetPinOn(int APinIndex, bool AOn) = 0;
};

// A project's settings with their rules: the item lists, the matching of values to items, the
// numbers read from items and texts, and their errors. The settings page shows and edits one;
// the command-line tool, the fuzz target and the benchmark use one alone. Every change is
// announced with Changed(); setting a value it already holds announces nothing.
class TProjectSettings : public QObject, public ISettingsValues
{
    Q_OBJECT
public:
    // The lists and what a new page holds.
    static const QStringList &RecordingTimeoutItems(); // "5 s", "10 s", "15 s"
    static const QStringList &WordLengthItems();       // "1 s", "1.5 s", "2 s"
    static const QStringList &NoiseLevelItems();       // "Auto", "Custom..."
    static const QStringList &InterfaceItems();        // "UART", "USB"
    static const QStringList &DataRateItems();         // "4800 bps" ... "115200 bps"
    static constexpr const char *DefaultAcceptanceThreshold = "15.00";
    static constexpr float DefaultMaxDistance = 15.0f;
    static constexpr int32_t DefaultThreshold = 50;

    explicit TProjectSettings(QObject *AParent = nullptr);

    // The general settings as the page holds them: a text, or a list index (-1: none).
    const QString &AcceptanceThresholdText() const { return FAcceptance; }
    void SetAcceptanceThresholdText(const QString &AText);
    int RecordingTimeoutIndex() const { return FTimeout; }
    void SetRecordingTimeoutIndex(int AIndex);
    int WordLengthIndex() const { return FWordLength; }
    void SetWordLengthIndex(int AIndex);
    int InterfaceIndex() const { return FInterface; }
    void SetInterfaceIndex(int AIndex);
    int DataRateIndex() const { return FDataRate; }
    void SetDataRateIndex(int AIndex);
    // The noise-level text; its list item is the item equal to it, if any.
    int NoiseLevelIndex() const { return int(NoiseLevelItems().indexOf(FNoise)); }

    // ISettingsValues, with the page's matching rules.
    float GetMaxDistance() const override;           // 15 when the text is not a number
    void SetMaxDistance(float AValue) override;      // shortest form: 15 -> "15"; "15" when not decimal
    int32_t GetTTW() const override;                 // the digits of the item; ESettingsError
    void SetTTW(int32_t AValue) override;            // the item "<val> s", else none
    int32_t GetWordLengthMs() const override;        // seconds x 1000, rounded; ESettingsError
    void SetWordLength(int32_t AValueMs) override;   // the item "<val/1000 shortest> s", else none
    QString GetThresholdString() const override { return FNoise; }
    void SetThresholdString(const QString &AValue) override;
    QString GetCommIntfName() const override;        // the item's text, empty when none
    void SetCommIntf(const QString &AName) override; // the equal item, else none
    int32_t GetDataRate() const override;            // the number of the item; ESettingsError
    void SetDataRate(int32_t AValue) override;       // the item "<val> bps", else none
    QString GetPinAlias(int APinIndex) const override;
    void SetPinAlias(int APinIndex, const QString &AAlias) override;
    bool GetPinOn(int APinIndex) const override;
    void SetPinOn(int APinIndex, bool AOn) override;

    // Derived values for the device.
    int32_t GetBufferSize() const;     // bytes of PCM for the word length; ESettingsError
    int32_t GetThreshold() const;      // -1 for "Auto", else the text's whole number, 50 when none
    int32_t GetCommIntf() const;       // 1 for UART, 0 otherwise
    uint32_t GetPinsState() const;     // bit n set while pin n starts on
    uint32_t GetPinsDirection() const { return 0; }
    // The same derivations from values read through ISettingsValues, for holders that are not
    // a TProjectSettings (the settings page) and for the upload.
    static int32_t ThresholdOf(const QString &ANoiseText); // -1 for "Auto", else the number, 50 when none
    static int32_t CommIntfOf(const QString &AIntfName);   // 1 for UART, 0 otherwise
    static uint32_t PinsStateOf(const ISettingsValues &AValues);

    // Back to what a new page holds.
    void SetDefaults();

    // Text rules, shared with the page's keyboard filters.
    // A decimal number: digits with at most one "." or "," (the system's separator too).
    static bool IsDecimalNumber(const QString &AText);
    static bool IsWholeNumber(const QString &AText);
    // The shortest plain decimal text of a float that reads back as the same float ("15",
    // "12.5", "100000", "0.0001"; never exponent form, which is no decimal number).
    static QString ShortestText(float AValue);
    // The noise level a text settles on, as the page settles it: "Auto", a whole number as it
    // stands ("0" below 0, the level the board gets), anything else ("Custom...", letters, an
    // empty text, a number beyond range) "50".
    static QString NoiseLevelTextOf(const QString &AText);

    // Every value of AFrom into ATo, in the order a project is read (word length first, pins
    // last). A value AFrom cannot give (a list without a selection) leaves ATo's as it was.
    static void CopyValues(const ISettingsValues &AFrom, ISettingsValues &ATo);

signals:
    void Changed();

private:
    void Assign(int &AField, int AValue, int ACount);

    QString FAcceptance;
    int FTimeout = 0;
    int FWordLength = 0;
    QString FNoise;
    int FInterface = 0;
    int FDataRate = 0;
    std::array<QString, cPinCount> FAliases;
    std::array<bool, cPinCount> FPinOn{};
};
