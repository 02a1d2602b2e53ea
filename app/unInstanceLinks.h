#pragma once

#include "model/unCommandList.h"
#include "views/unImportForm.h"
#include "views/unProjectViewForm.h"
#include "views/unSettingsForm.h"

#include <QObject>
#include <QStringList>

#include <utility>
#include <vector>

// A program-wide pointer to one of the main window's single instances: set by the main window
// alone, and cleared when that instance goes (while it still points at it), so that it never
// dangles. Nothing below app/ reads these pointers; the cards there are handed what they use.
template <class T>
void RegisterInstance(T *&AGlobal, T *AInstance)
{
    AGlobal = AInstance;
    QObject::connect(AInstance, &QObject::destroyed, [&AGlobal, AInstance] {
        if (AGlobal == AInstance)
            AGlobal = nullptr;
    });
}

// The names of a project's commands in their order, for the questions about a name in use.
inline QStringList CommandNames(const TCommandList &AList)
{
    QStringList names;
    for (const auto &command : AList.Commands())
        names.append(command->GetName());
    return names;
}

// The import card appends to the open project through an interface of its own; this link hands
// it the project view's command list, the document's word length and threshold, and the
// attached board's limit; the settings page is not needed for any of it (nor built for it).
class TImportLink : public IImportTarget
{
public:
    TImportLink(TProjectViewForm &AView, const TProjectSettings &ASettings) : FView(AView), FSettings(ASettings) {}
    int32_t WordLengthMs() const override { return FSettings.GetWordLengthMs(); }
    int32_t BoardWordLengthLimitMs() const override { return TfrmSettings::BoardWordLengthLimitMs(); }
    int CommandCount() const override { return int(FView.GetVoiceCommandsList().size()); }
    QStringList CommandNames() const override
    {
        QStringList names;
        for (const auto &command : FView.GetVoiceCommandsList())
            names.append(command->GetName());
        return names;
    }
    std::vector<QByteArray> CommandTemplates() const override
    {
        std::vector<QByteArray> templates;
        for (const auto &command : FView.GetVoiceCommandsList())
            templates.push_back(command->GetVoicePattern());
        return templates;
    }
    double AcceptanceThreshold() const override { return double(FSettings.GetMaxDistance()); }
    void AppendCommands(std::vector<TVoiceCommand> ACommands, const QString &AStepText) override
    {
        FView.ImportCommands(std::move(ACommands), AStepText);
    }

private:
    TProjectViewForm &FView;
    const TProjectSettings &FSettings;
};
