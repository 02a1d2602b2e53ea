#include "model/unProjectSerializer.h"

#include "model/unSafeFile.h"

#include <QObject>
#include <QFileInfo>

#include <stdexcept>

namespace {

// The values a list offers, as they stand in a document: "5, 10, 15".
QString AllowedValues(const QStringList &AItems, int AScale = 1)
{
    QStringList values;
    for (const QString &item : AItems) {
        const QString number = item.section(QLatin1Char(' '), 0, 0);
        values += AScale == 1 ? number : QString::number(qRound(number.toDouble() * AScale));
    }
    return values.join(QLatin1String(", "));
}

[[noreturn]] void RefuseValue(const char *AElement, const QString &AValue, const QString &AAllowed)
{
    throw EProjectError(std::string("Project/") + AElement + ": " + AValue.toStdString() +
                        " is not one of the allowed values (" + AAllowed.toStdString() + ")");
}

// Whether the holder took AValue: its getter gives it back (a list left without a
// selection throws ESettingsError from the getter).
template <class TGet, class TValue>
bool Took(TGet AGet, const TValue &AValue)
{
    try {
        return AGet() == AValue;
    } catch (const ESettingsError &) {
        return false;
    }
}

struct TStringWriter final : pugi::xml_writer {
    std::string FText;
    void write(const void *AData, size_t ASize) override { FText.append(static_cast<const char *>(AData), ASize); }
};

} // namespace

TProjectSerializer::TProjectSerializer(ISettingsValues &ASettings)
    : FXMLDoc(std::make_unique<pugi::xml_document>()), FSettings(ASettings)
{
}

TProjectSerializer::~TProjectSerializer() = default;

void TProjectSerializer::Adopt(std::unique_ptr<pugi::xml_document> ADocument)
{
    // Bind first: a root that cannot be bound leaves the open document as it was.
    const TXMLProject root = BindProjectRoot(*ADocument);
    FXMLDoc = std::move(ADocument);
    FProjectXML = root;
}

void TProjectSerializer::CreateNewProject()
{
    Adopt(std::make_unique<pugi::xml_document>());
}

void TProjectSerializer::LoadFromFile(const QString &AFileName)
{
    // Only a regular file, and not beyond the read limit: a FIFO or an endless device would
    // otherwise hold the program or exhaust its memory.
    QByteArray bytes;
    QString error;
    if (!SafeFile::ReadRegularFile(AFileName, bytes, &error))
        throw EProjectError("cannot read the file: " + error.toStdString());
    LoadFromData(bytes.constData(), size_t(bytes.size()), AFileName);
}

void TProjectSerializer::LoadFromData(const void *AData, size_t ASize, const QString &AFileName)
{
    auto document = std::make_unique<pugi::xml_document>();
    ParseProjectDocument(*document, AData, ASize);
    Adopt(std::move(document));
    FProjectName = AFileName;
}

void TProjectSerializer::RequireOpen() const
{
    if (!FProjectXML)
        throw std::logic_error("no project is open");
}

std::string TProjectSerializer::DocumentText() const
{
    TStringWriter writer;
    WriteProjectDocument(*FXMLDoc, writer);
    return std::move(writer.FText);
}

void TProjectSerializer::SaveToFile(const QString &AFileName) const
{
    RequireOpen();
    const std::string text = DocumentText();
    const SafeFile::TResult result = SafeFile::Write(AFileName, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    if (!result.Ok())
        throw EProjectSaveError("cannot write the file: " + result.Message.toStdString(), result.CanWriteDirectly());
}

void TProjectSerializer::SaveToFileDirectly(const QString &AFileName) const
{
    RequireOpen();
    const std::string text = DocumentText();
    const SafeFile::TResult result =
        SafeFile::WriteDirectly(AFileName, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    if (!result.Ok())
        throw EProjectSaveError("cannot write the file: " + result.Message.toStdString(), false);
}

void TProjectSerializer::CloseProject()
{
    if (!FProjectXML)
        return;
    FProjectXML = TXMLProject();
    FXMLDoc = std::make_unique<pugi::xml_document>();
}

void TProjectSerializer::SerializeNewProjectFormData(const TProjectState *AForm)
{
    if (!AForm)
        return;
    FProjectName = AForm->FileNameFromIdentity();
}

void TProjectSerializer::DeserializeNewProjectFormData(TProjectState *AForm) const
{
    if (!AForm)
        return;
    AForm->SetIdentityFromFileName(FProjectName);
}

void TProjectSerializer::SerializeSettingsFormData(QObject *AForm) const
{
    if (const auto *values = dynamic_cast<const ISettingsValues *>(AForm))
        SerializeSettings(*values);
}

void TProjectSerializer::SerializeSettings(const ISettingsValues &AValues) const
{
    const ISettingsValues *AForm = &AValues;
    RequireOpen();
    const TXMLProject &root = FProjectXML;
    root.SetAcceptanceThreshold(AForm->GetMaxDistance());
    root.SetRecordingTimeout(AForm->GetTTW());
    root.SetWordLength(AForm->GetWordLengthMs());
    root.SetThreshold(AForm->GetThresholdString());
    root.SetNotifyMaster(AForm->GetCommIntfName());
    root.SetDataRate(AForm->GetDataRate());
    SerializePins(*AForm);
}

void TProjectSerializer::SerializePins(const ISettingsValues &AForm) const
{
    const TXMLProject_Pins pins = FProjectXML.GetPins();
    pins.Clear();
    for (int i = 0; i < cPinCount; ++i) {
        const TXMLProject_Pins_Pin pin = pins.Add();
        pin.SetPinIndex(i);
        pin.SetPinAlias(AForm.GetPinAlias(i));
        pin.SetPinState(AForm.GetPinOn(i) ? 1 : 0);
    }
}

void TProjectSerializer::DeserializeSettings() const
{
    RequireOpen();
    const TXMLProject &root = FProjectXML;
    ISettingsValues &settings = FSettings;

    const int32_t wordLength = root.GetWordLength();
    settings.SetWordLength(wordLength);
    if (!Took([&] { return settings.GetWordLengthMs(); }, wordLength))
        RefuseValue("WordLength", QString::number(wordLength), AllowedValues(TProjectSettings::WordLengthItems(), 1000));

    settings.SetMaxDistance(root.GetAcceptanceThreshold());

    const int32_t timeout = root.GetRecordingTimeout();
    settings.SetTTW(timeout);
    if (!Took([&] { return settings.GetTTW(); }, timeout))
        RefuseValue("RecordingTimeout", QString::number(timeout), AllowedValues(TProjectSettings::RecordingTimeoutItems()));

    settings.SetThresholdString(root.GetThreshold());

    const QString intf = root.GetNotifyMaster();
    settings.SetCommIntf(intf);
    // A list without a selection gives an empty name, which is no item either.
    if (intf.isEmpty() || !Took([&] { return settings.GetCommIntfName(); }, intf))
        RefuseValue("NotifyMaster", QLatin1Char('"') + intf + QLatin1Char('"'),
                    AllowedValues(TProjectSettings::InterfaceItems()));

    const int32_t dataRate = root.GetDataRate();
    settings.SetDataRate(dataRate);
    if (!Took([&] { return settings.GetDataRate(); }, dataRate))
        RefuseValue("DataRate", QString::number(dataRate), AllowedValues(TProjectSettings::DataRateItems()));

    DeserializePins();
}

void TProjectSerializer::DeserializePins() const
{
    // Pins are matched by position; a thirteenth Pin has no pin to go to.
    const std::vector<TXMLProject_Pins_Pin> pins = FProjectXML.GetPins().PinItems();
    for (size_t i = 0; i < pins.size(); ++i) {
        FSettings.SetPinAlias(int(i), pins[i].GetPinAlias());
        FSettings.SetPinOn(int(i), pins[i].GetPinState() != 0);
    }
}

void TProjectSerializer::SerializeVoiceCommands(const std::vector<TVoiceCommand> &AVoiceCommands) const
{
    RequireOpen();
    const TXMLProject_VoiceCommands commands = FProjectXML.GetVoiceCommands();
    commands.Clear();
    for (const TVoiceCommand &command : AVoiceCommands)
        WriteVoiceCommand(command, commands.Add());
}

void TProjectSerializer::SerializeVoiceCommands(const std::vector<std::unique_ptr<TVoiceCommand>> &AVoiceCommands) const
{
    RequireOpen();
    const TXMLProject_VoiceCommands commands = FProjectXML.GetVoiceCommands();
    commands.Clear();
    for (const auto &command : AVoiceCommands)
        WriteVoiceCommand(*command, commands.Add());
}

void TProjectSerializer::DeserializeVoiceCommands(std::vector<TVoiceCommand> &AVoiceList) const
{
    RequireOpen();
    for (const TXMLProject_VoiceCommands_VoiceCommand &element : FProjectXML.GetVoiceCommands().Items()) {
        TVoiceCommand command;
        ReadVoiceCommand(element, command);
        AVoiceList.push_back(std::move(command));
    }
}

void TProjectSerializer::ReadProject(TProjectState *AState, std::vector<TVoiceCommand> &AVoiceList) const
{
    DeserializeNewProjectFormData(AState);
    DeserializeSettings();
    DeserializeVoiceCommands(AVoiceList);
}

void TProjectSerializer::WriteProject(const TProjectState *AState, const std::vector<TVoiceCommand> &AVoiceCommands)
{
    RequireOpen();
    FProjectXML.SetProjectVersion(QString::fromLatin1(TXMLProject::cProjectVersion));
    SerializeNewProjectFormData(AState);
    SerializeSettings(FSettings);
    SerializeVoiceCommands(AVoiceCommands);
}
