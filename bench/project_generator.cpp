/*
 * Builds the benchmark project from one mt19937 seed. For each command it draws the PCM bytes and
 * then the template bytes, in a fixed order, so the same seed gives the same project. It
 * overwrites the template's first eight bytes with its frame count and frame length, and gives
 * each command a pulse on one pin. ProjectText serializes the result without changing AProject.
 */
#include "bench/project_generator.h"

#include "model/unConvertUtils.h"
#include "model/unProjectSerializer.h"

#include <random>

namespace benchproject {

namespace {

QByteArray RandomBytes(std::mt19937 &ARandom, qsizetype ASize)
{
    QByteArray bytes(ASize, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(ARandom() & 0xFF);
    return bytes;
}

} // namespace

void MakeProject(TProject &AProject, int ACommandCount, uint32_t ASeed)
{
    std::mt19937 random(ASeed);
    AProject.settings.SetWordLength(2000);
    AProject.commands.clear();
    AProject.commands.reserve(size_t(ACommandCount));
    for (int c = 0; c < ACommandCount; ++c) {
        TVoiceCommand command;
        command.SetName(QStringLiteral("command %1").arg(c + 1));
        command.SetDescription(QStringLiteral("switches lamp %1").arg(c % cPinCount + 1));
        command.SetVIndex(c);
        command.SetPCMData(RandomBytes(random, cRecordingBytes));
        command.SetLength(TConvertUtils::BufferSizeToLengthMs(cRecordingBytes));
        // The draws go PCM then pattern for each command, so changing either size shifts every
        // later command's bytes.
        QByteArray pattern = RandomBytes(random, qsizetype(VoicePattern::SizeFor(cFrameCount, cFrameLength)));
        // Little-endian header: frame count, frame length.
        for (int i = 0; i < 4; ++i) {
            // For example, 60 becomes the bytes 60, 0, 0, 0 and 13 becomes 13, 0, 0, 0.
            pattern[i] = char((cFrameCount >> (8 * i)) & 0xFF);
            pattern[4 + i] = char((cFrameLength >> (8 * i)) & 0xFF);
        }
        command.SetVoicePattern(pattern);
        // The pin c % cPinCount is the same lamp as the description's, which counts from one.
        command.GetAction(c % cPinCount).fActCode = acPulse;
        AProject.commands.push_back(std::make_unique<TVoiceCommand>(std::move(command)));
    }
}

std::string ProjectText(const TProject &AProject)
{
    TProjectSettings settings;
    // The serializer works on a copy of the settings, so AProject stays const.
    TProjectSettings::CopyValues(AProject.settings, settings);
    TProjectSerializer serializer(settings);
    serializer.CreateNewProject();
    serializer.WriteProject(nullptr, AProject.commands);
    return serializer.DocumentText();
}

} // namespace benchproject
