// The upload driver through the real device libraries into a virtual board: what the board
// stored, read back from its scratch pad and from its log of every write (address, size and
// CRC-32 of the bytes stored).
#include "device/unDllLoader.h"
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"

#include "VocoraTestBoard.h"
#include "VocoraTestBoardMain.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>

namespace {

// Bitwise reflected CRC-32 (polynomial 0xEDB88320, start and final XOR all ones), the zlib CRC-32,
// so its value can be compared with the crc32 field the board logs for each write.
uint32_t Crc32(const QByteArray &ABytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : ABytes) {
        crc ^= uint8_t(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is XORed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The header's frame count and length are written as given, then AFrameBytes bytes of i * 31 +
// ASeed; different seeds give the two commands different contents.
QByteArray Template(int32_t AFrames, int32_t ALength, int AFrameBytes, int ASeed)
{
    QByteArray t(8 + AFrameBytes, '\0');
    std::memcpy(t.data(), &AFrames, 4);
    std::memcpy(t.data() + 4, &ALength, 4);
    for (int i = 0; i < AFrameBytes; ++i)
        t[8 + i] = char(i * 31 + ASeed);
    return t;
}

TVoiceCommandList TwoCommands()
{
    TVoiceCommandList commands;
    for (int i = 0; i < 2; ++i)
        commands.push_back(std::make_unique<TVoiceCommand>());
    commands[0]->SetName(QStringLiteral("lights on"));
    // 25 frames x 4 values x 4 bytes = 400 frame bytes; 13 x 10 x 4 = 520 for the second.
    commands[0]->SetVoicePattern(Template(25, 4, 400, 1)); // 408 bytes
    commands[0]->GetAction(3).fActCode = acPulse;
    commands[0]->GetAction(3).fActTime = {250, 20, 3};
    commands[1]->SetName(QStringLiteral("lights off"));
    commands[1]->SetVoicePattern(Template(13, 10, 520, 2)); // 528 bytes
    commands[1]->GetAction(0).fActCode = acOff;
    return commands;
}

// One board per test on the socket the libraries were loaded for; stopping it unplugs it.
class UploadBoard : public ::testing::Test
{
protected:
    VocoraTest::TBoardProcess FBoard;
    TProjectSettings FSettings;
    TProjectUpload FUpload;
    int32_t FProgress = 0;

    void Start(const QStringList &AArgs = {})
    {
        // The socket must be set before Start, so the board plugs into the one the device
        // libraries were loaded for.
        FBoard.SetSocket(VocoraTest::BoardSocket());
        ASSERT_TRUE(FBoard.Start(AArgs));
        ASSERT_TRUE(VocoraTest::TBoardProcess::WaitConnected(true));
    }
    void SetUp() override
    {
        ASSERT_TRUE(DeviceLibrariesLoaded());
        FSettings.SetDefaults();
        // The short-word test raises this to 2000 to get a refusal.
        FSettings.SetWordLength(1500);
    }
    void TearDown() override
    {
        // Stop gives an empty string when the board ended cleanly; waiting for the disconnect
        // keeps the next test from seeing this board.
        EXPECT_EQ(FBoard.Stop(), QString());
        EXPECT_TRUE(VocoraTest::TBoardProcess::WaitConnected(false));
    }
    // The op name plus a space is matched, so only log lines of exactly that operation are kept.
    QStringList LogLines(const QString &AOp) const
    {
        QStringList lines;
        for (const QString &line : FBoard.LogLines())
            if (line.startsWith(AOp + QLatin1Char(' ')))
                lines.append(line);
        return lines;
    }
    // Address and CRC are zero-padded to 8 hex digits, e.g. 0x200 gives 0x00000200, the form the
    // board logs.
    static QString WriteLine(uint32_t AAddress, const QByteArray &ABytes)
    {
        return QStringLiteral("WRITE_MEMORY addr=0x%1 size=%2 crc32=0x%3 -> OK")
            .arg(AAddress, 8, 16, QLatin1Char('0'))
            .arg(ABytes.size())
            .arg(Crc32(ABytes), 8, 16, QLatin1Char('0'));
    }
};

TEST_F(UploadBoard, TwoCommandsLandWhereTheMemoryMapSays)
{
    Start();
    TVocoraScratchPad before{};
    ASSERT_TRUE(VocoraIntf->ReadScratchPad(&before));

    ASSERT_TRUE(FUpload.Upload(*VocoraIntf, TwoCommands(), FSettings, FProgress)) << FUpload.Error().toStdString();
    EXPECT_EQ(FProgress, 100);

    // 920 + 8 + 384 bytes at the board's own addresses, the same bytes as the image.
    const TMemoryImage image = BuildMemoryImage(TwoCommands());
    // 920 = 408 + 528, the two templates back to back.
    ASSERT_EQ(image.Templates.size(), 920);
    ASSERT_EQ(image.Actions.size(), 384);
    // Exactly three writes, in this order, at the addresses the scratch pad held before the
    // upload.
    EXPECT_EQ(LogLines(QStringLiteral("WRITE_MEMORY")),
              (QStringList{WriteLine(before.memcfg.rTemplate, image.Templates),
                           WriteLine(before.memcfg.rNFrame, image.NFramesBytes()),
                           WriteLine(before.memcfg.rAction, image.Actions)}));

    TVocoraScratchPad after{};
    ASSERT_TRUE(VocoraIntf->ReadScratchPad(&after));
    EXPECT_EQ(after.rCurr.rCount, 2);
    // The next free template byte is just past the 920 written.
    EXPECT_EQ(after.rCurr.rBase, before.memcfg.rTemplate + 920);
    EXPECT_EQ(std::memcmp(after.rCurr.padding, before.rCurr.padding, 2), 0);
    EXPECT_EQ(std::memcmp(&after.memcfg, &before.memcfg, sizeof after.memcfg), 0);
    EXPECT_EQ(after.params.buffSize, 24000u);
    // The driver's own copy of the scratch pad matches what the board holds, byte for byte.
    EXPECT_EQ(std::memcmp(&after, &FUpload.ScratchPad(), sizeof after), 0);
}

TEST_F(UploadBoard, FailingFirstWriteStopsTheRest)
{
    // Only the first WRITE_MEMORY is made to fail.
    Start({QStringLiteral("--fail"), QStringLiteral("WRITE_MEMORY:1")});
    EXPECT_FALSE(FUpload.Upload(*VocoraIntf, TwoCommands(), FSettings, FProgress));
    EXPECT_EQ(FUpload.FailedStep(), TUploadStep::WriteMemoryImage);
    // Progress still ends at 100 after the failed write.
    EXPECT_EQ(FProgress, 100);
    EXPECT_EQ(LogLines(QStringLiteral("WRITE_MEMORY")).size(), 1);
    // After the failure no scratch pad write follows.
    EXPECT_TRUE(LogLines(QStringLiteral("WRITE_SCRATCHPAD")).isEmpty());
}

TEST_F(UploadBoard, ShortWordBoardRefusesTwoSecondWordsBeforeAnythingIsWritten)
{
    Start({QStringLiteral("--device-type"), QStringLiteral("40")});
    FSettings.SetWordLength(2000);
    EXPECT_FALSE(FUpload.Upload(*VocoraIntf, TwoCommands(), FSettings, FProgress));
    EXPECT_EQ(FUpload.FailedStep(), TUploadStep::ValidateWordLength);
    // The length check fails at 95, before PREPARE_UPLOAD, so the board is never touched.
    EXPECT_EQ(FProgress, 95);
    EXPECT_TRUE(LogLines(QStringLiteral("PREPARE_UPLOAD")).isEmpty());
    EXPECT_TRUE(LogLines(QStringLiteral("WRITE_MEMORY")).isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    return VocoraTest::RunBoardTests(argc, argv);
}
