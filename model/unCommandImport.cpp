/*
 * Reads another project with a TProjectDocument and keeps its commands and word length.
 * ImportWordLimitMs caps that length by the board's limit, ImportRefusal checks each template
 * against the cap, and ImportedCommands numbers the copies that are taken over.
 */
#include "model/unCommandImport.h"

#include "model/unConvertUtils.h"
#include "model/unProjectDocument.h"
#include "model/unProjectSettings.h"

TImportSource ReadImportSource(const QString &AFileName)
{
    // Read only: the source never becomes an open project.
    const TProjectDocument document;
    TProjectFile file = document.Read(AFileName);
    TImportSource source;
    source.FileName = AFileName;
    source.WordLengthMs = file.Settings->GetWordLengthMs();
    source.Commands = std::move(file.Commands);
    return source;
}

int32_t ImportWordLimitMs(int32_t ATargetWordLengthMs, int32_t ABoardLimitMs)
{
    // Example: a target of 1500 ms and a board limit of 1000 give 1000, while a limit of 0 leaves
    // 1500.
    return ABoardLimitMs > 0 ? qMin(ATargetWordLengthMs, ABoardLimitMs) : ATargetWordLengthMs;
}

QString ImportRefusal(const TVoiceCommand &ACommand, int32_t AWordLimitMs)
{
    const QByteArray &pattern = ACommand.GetVoicePattern();
    const int64_t expected =
        VoicePattern::SizeFor(VoicePattern::FrameCount(pattern), VoicePattern::FrameLength(pattern));
    // A template must be as long as its own header's frame count and frame length require;
    // otherwise it is refused before its size is compared with the word.
    if (pattern.size() < VoicePattern::cHeaderSize || expected != pattern.size())
        return QStringLiteral("\"%1\" has no usable template.").arg(ACommand.GetName());
    if (pattern.size() > TConvertUtils::LengthMsToBufferSize(AWordLimitMs))
        return QStringLiteral("The template of \"%1\" is larger than a word of %2 can give.")
            .arg(ACommand.GetName(), WordLengthText(AWordLimitMs));
    return QString();
}

std::vector<TVoiceCommand> ImportedCommands(const std::vector<const TVoiceCommand *> &AChosen, int32_t AFirstIndex)
{
    std::vector<TVoiceCommand> copies;
    copies.reserve(AChosen.size());
    for (const TVoiceCommand *command : AChosen) {
        copies.push_back(*command);
        // copies.size() - 1 is the slot just filled, so the first copy gets AFirstIndex, the next
        // AFirstIndex + 1.
        copies.back().SetVIndex(AFirstIndex + int32_t(copies.size()) - 1);
    }
    return copies;
}

QString WordLengthText(int32_t AMs)
{
    return TProjectSettings::ShortestText(float(AMs) / 1000.0f) + QStringLiteral(" s");
}
