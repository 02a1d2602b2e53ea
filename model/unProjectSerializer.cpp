#include "model/unProjectSerializer.h"

#include "model/unDecodedTexts.h"
#include "model/unMappedFile.h"
#include "model/unSafeFile.h"

#include <QDir>
#include <QObject>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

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
    LoadFile(AFileName, nullptr);
}

void TProjectSerializer::LoadFile(const QString &AFileName, TDecodedTexts *ADecoded)
{
    // Only a regular file, and not beyond the read limit: a FIFO or an endless device would
    // otherwise hold the program or exhaust its memory.
    QString error;
    auto document = std::make_unique<pugi::xml_document>();
    bool parsed = false;
    // Where the recordings go to the commands decoded, nothing needs the file's bytes after the
    // parse: they are read where they lie, through a mapping. A file that cannot be mapped, or
    // that another program changed while it was read, is read below, as it is now.
    if (ADecoded) {
        TMappedFile mapped;
        const TMappedFile::TMapResult mapping = mapped.Map(AFileName, &error);
        if (mapping == TMappedFile::TMapResult::Refused)
            throw EProjectError("cannot read the file: " + error.toStdString());
        if (mapping == TMappedFile::TMapResult::Mapped) {
            parsed = mapped.Read([&](std::string_view ABytes) {
                ParseProjectDocument(*document, ABytes.data(), ABytes.size(), ADecoded);
            });
            // Otherwise its texts belong to a parse that is dropped.
            if (!parsed)
                *ADecoded = TDecodedTexts();
        }
    }
    if (!parsed) {
        QByteArray bytes;
        if (!SafeFile::ReadRegularFile(AFileName, bytes, &error))
            throw EProjectError("cannot read the file: " + error.toStdString());
        // The parse takes the bytes over and lets them go before the document takes its copy of
        // the recordings, so that a big project is not in memory twice while it opens.
        ParseProjectDocument(*document, std::move(bytes), ADecoded);
    }
    Adopt(std::move(document));
    FProjectName = AFileName;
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

QString TProjectSerializer::FileNameFor(const TProjectState &AState, const QString &ACurrent)
{
    const QString path = AState.FileNameFromIdentity();
    const QLatin1String extension(TProjectState::Extension);
    if (ACurrent.endsWith(extension, Qt::CaseInsensitive)
        && QDir::cleanPath(ACurrent.chopped(extension.size())) == QDir::cleanPath(path.chopped(extension.size())))
        return ACurrent;
    return path;
}

void TProjectSerializer::SerializeNewProjectFormData(const TProjectState *AForm)
{
    if (!AForm)
        return;
    FProjectName = FileNameFor(*AForm, FProjectName);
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
    // Written as it would be read back: a text that is no noise level is written as the one
    // it reads as.
    root.SetThreshold(TProjectSettings::NoiseLevelTextOf(AForm->GetThresholdString()));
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
    TProjectSettings read;
    TProjectSettings::CopyValues(FSettings, read);
    ReadSettings(read);
    TProjectSettings::CopyValues(read, FSettings);
}

void TProjectSerializer::ReadSettings(TProjectSettings &ASettings) const
{
    const TXMLProject &root = FProjectXML;

    const int32_t wordLength = root.GetWordLength();
    ASettings.SetWordLength(wordLength);
    if (ASettings.WordLengthIndex() < 0)
        RefuseValue("WordLength", QString::number(wordLength), AllowedValues(TProjectSettings::WordLengthItems(), 1000));

    ASettings.SetMaxDistance(root.GetAcceptanceThreshold());

    const int32_t timeout = root.GetRecordingTimeout();
    ASettings.SetTTW(timeout);
    if (ASettings.RecordingTimeoutIndex() < 0)
        RefuseValue("RecordingTimeout", QString::number(timeout), AllowedValues(TProjectSettings::RecordingTimeoutItems()));

    ASettings.SetThresholdString(TProjectSettings::NoiseLevelTextOf(root.GetThreshold()));

    // An optional value: missing or empty, the interface stays the one chosen.
    const QString intf = root.GetNotifyMaster();
    if (!intf.isEmpty()) {
        ASettings.SetCommIntf(intf);
        if (ASettings.InterfaceIndex() < 0)
            RefuseValue("NotifyMaster", QLatin1Char('"') + intf + QLatin1Char('"'),
                        AllowedValues(TProjectSettings::InterfaceItems()));
    } else if (ASettings.InterfaceIndex() < 0) {
        ASettings.SetInterfaceIndex(0);
    }

    const int32_t dataRate = root.GetDataRate();
    ASettings.SetDataRate(dataRate);
    if (ASettings.DataRateIndex() < 0)
        RefuseValue("DataRate", QString::number(dataRate), AllowedValues(TProjectSettings::DataRateItems()));

    DeserializePins(ASettings);
}

void TProjectSerializer::DeserializePins(TProjectSettings &ASettings) const
{
    // Pins are matched by position; a thirteenth Pin has no pin to go to.
    const std::vector<TXMLProject_Pins_Pin> pins = FProjectXML.GetPins().PinItems();
    for (size_t i = 0; i < pins.size(); ++i) {
        ASettings.SetPinAlias(int(i), pins[i].GetPinAlias());
        ASettings.SetPinOn(int(i), pins[i].GetPinState() != 0);
    }
}

void TProjectSerializer::SerializeVoiceCommands(const TVoiceCommandList &AVoiceCommands) const
{
    RequireOpen();
    const TXMLProject_VoiceCommands commands = FProjectXML.GetVoiceCommands();
    commands.Clear();
    for (const auto &command : AVoiceCommands)
        WriteVoiceCommand(*command, commands.Add());
}

void TProjectSerializer::DeserializeVoiceCommands(TVoiceCommandList &AVoiceList, TDecodedTexts *ADecoded) const
{
    RequireOpen();
    for (const TXMLProject_VoiceCommands_VoiceCommand &element : FProjectXML.GetVoiceCommands().Items()) {
        auto command = std::make_unique<TVoiceCommand>();
        ReadVoiceCommand(element, *command, ADecoded);
        AVoiceList.push_back(std::move(command));
    }
}

void TProjectSerializer::ReadProject(TProjectState *AState, TVoiceCommandList &AVoiceList) const
{
    RequireOpen();
    TProjectSettings settings;
    TProjectSettings::CopyValues(FSettings, settings);
    TVoiceCommandList commands;
    ReadSettings(settings);
    DeserializeVoiceCommands(commands);
    // Everything read: now it may be set.
    DeserializeNewProjectFormData(AState);
    TProjectSettings::CopyValues(settings, FSettings);
    for (auto &command : commands)
        AVoiceList.push_back(std::move(command));
}

TProjectFile TProjectSerializer::ReadLoaded(TProjectSerializer &AReader, TDecodedTexts *ADecoded) const
{
    TProjectFile file;
    file.Settings = std::make_unique<TProjectSettings>();
    TProjectSettings::CopyValues(FSettings, *file.Settings);
    AReader.ReadSettings(*file.Settings);
    AReader.DeserializeVoiceCommands(file.Commands, ADecoded);
    // Long texts no command took (a second recording, an element of another program) go back
    // to the document, which a save writes out.
    if (ADecoded)
        ADecoded->GiveBack();
    file.FileName = AReader.FProjectName;
    file.Root = std::exchange(AReader.FProjectXML, TXMLProject());
    file.Document = std::move(AReader.FXMLDoc);
    return file;
}

TProjectFile TProjectSerializer::ReadFile(const QString &AFileName) const
{
    // A reader of its own, so that the open document stays bound until the new one has read.
    TProjectSettings scratch;
    TProjectSerializer reader(scratch);
    // The commands take their recordings decoded, straight from the load.
    TDecodedTexts decoded;
    reader.LoadFile(AFileName, &decoded);
    return ReadLoaded(reader, &decoded);
}

TProjectFile TProjectSerializer::ReadData(const void *AData, size_t ASize, const QString &AFileName) const
{
    TProjectSettings scratch;
    TProjectSerializer reader(scratch);
    reader.LoadFromData(AData, ASize, AFileName);
    return ReadLoaded(reader);
}

void TProjectSerializer::TakeOver(TProjectFile &&AFile, TProjectState *AState, TVoiceCommandList &AVoiceList)
{
    if (!AFile.Document || !AFile.Root || !AFile.Settings)
        throw std::logic_error("the project file was not read");
    FXMLDoc = std::move(AFile.Document);
    FProjectXML = std::exchange(AFile.Root, TXMLProject());
    FProjectName = AFile.FileName;
    DeserializeNewProjectFormData(AState);
    TProjectSettings::CopyValues(*AFile.Settings, FSettings);
    for (auto &command : AFile.Commands)
        AVoiceList.push_back(std::move(command));
    AFile.Commands.clear();
}

void TProjectSerializer::WriteProject(const TProjectState *AState, const TVoiceCommandList &AVoiceCommands)
{
    RequireOpen();
    FProjectXML.SetProjectVersion(QString::fromLatin1(TXMLProject::cProjectVersion));
    SerializeNewProjectFormData(AState);
    SerializeSettings(FSettings);
    SerializeVoiceCommands(AVoiceCommands);
}
