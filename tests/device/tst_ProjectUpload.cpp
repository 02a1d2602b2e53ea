// The upload driver against a scripted device interface: the order of the device operations,
// the scratch pad it writes, and where each failure stops it.
#include "device/unProjectUpload.h"
#include "device/unVocoraIntf.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>

// The records are packed: a field is compared as a value, never bound by reference to its
// unaligned place.
template <class T>
constexpr T Val(T AValue)
{
    return AValue;
}

namespace {

class TScriptedDevice : public IVocoraIntf
{
public:
    QStringList Ops;           // every call, in order ("WriteMemory 0x3200 920")
    QString FailOp;            // the call (as logged, without arguments) that answers failure
    int FailNth = 1;           // ... the n-th time it is made
    uint8_t DeviceType = 0;
    TVocoraScratchPad Pad{};
    TVocoraScratchPad Written{};
    std::vector<QByteArray> Memory; // what each WriteMemory got
    std::function<void()> DuringWrite;

    TScriptedDevice()
    {
        Pad.rCurr = {7, {0xAB, 0xCD}, 0x11111111};
        Pad.memcfg = {0x0, 0x40000, 0x100, 0x200, 0x3200};
        Pad.params = {32000, 15.0f, 50, 5, 9600};
        Pad.options.val = 0x80000111; // automatic noise, UART, and bits of the board's own
        Pad.gpiocfg = {0xFFFF0000, 0x0000FFFF};
    }

    uint8_t Result(const QString &AOp)
    {
        int seen = 0;
        for (const QString &op : Ops)
            if (op.section(QLatin1Char(' '), 0, 0) == AOp)
                ++seen;
        return AOp == FailOp && seen == FailNth ? 0 : 1;
    }
    uint8_t Log(const QString &AOp, const QString &AArgs = QString())
    {
        Ops.append(AArgs.isEmpty() ? AOp : AOp + QLatin1Char(' ') + AArgs);
        return Result(AOp);
    }

    int32_t QueryInterface(const TVocoraIID *, void **) override { return -1; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint8_t AttachHidInterface(IHidIntf *) override { return 1; }
    TVocoraHandler GetOnConnected() override { return nullptr; }
    TVocoraHandler GetOnDisconnected() override { return nullptr; }
    void SetOnConnected(TVocoraHandler) override {}
    void SetOnDisconnected(TVocoraHandler) override {}
    uint8_t ReadDeviceInfo(TDeviceInfo *AInfo) override
    {
        EXPECT_EQ(AInfo->infoVersion, 0);
        AInfo->deviceType = DeviceType;
        return Log(QStringLiteral("ReadDeviceInfo"));
    }
    uint8_t ReadScratchPad(TVocoraScratchPad *APad) override
    {
        *APad = Pad;
        return Log(QStringLiteral("ReadScratchPad"));
    }
    uint8_t WriteScratchPad(const TVocoraScratchPad *APad) override
    {
        Written = *APad;
        return Log(QStringLiteral("WriteScratchPad"));
    }
    uint8_t ReadRecordedPcm(uint8_t *) override { return Log(QStringLiteral("ReadRecordedPcm")); }
    uint8_t ReadRecordedTemplate(uint8_t *) override { return Log(QStringLiteral("ReadRecordedTemplate")); }
    uint8_t RecordCommand(uint32_t, uint32_t, uint32_t *) override { return Log(QStringLiteral("RecordCommand")); }
    uint8_t PrepareUpload() override { return Log(QStringLiteral("PrepareUpload")); }
    uint8_t WriteMemory(uint32_t AAddress, uint32_t ASize, const uint8_t *AData) override
    {
        Memory.emplace_back(reinterpret_cast<const char *>(AData), qsizetype(ASize));
        if (DuringWrite)
            DuringWrite();
        return Log(QStringLiteral("WriteMemory"), QStringLiteral("0x%1 %2").arg(AAddress, 0, 16).arg(ASize));
    }
    uint8_t WriteParams(const TParams *, uint32_t) override { return Log(QStringLiteral("WriteParams")); }
    uint8_t WriteOptions(const TOptions *, uint32_t) override { return Log(QStringLiteral("WriteOptions")); }
    uint8_t Disconnect() override { return Log(QStringLiteral("Disconnect")); }
    uint8_t IsConnected() override { return Log(QStringLiteral("IsConnected")); }
};

QByteArray Template(int32_t AFrames, int32_t ALength, int AFrameBytes)
{
    QByteArray t(8 + AFrameBytes, '\0');
    std::memcpy(t.data(), &AFrames, 4);
    std::memcpy(t.data() + 4, &ALength, 4);
    for (int i = 0; i < AFrameBytes; ++i)
        t[8 + i] = char(i * 7);
    return t;
}

TVoiceCommandList TwoCommands()
{
    TVoiceCommandList commands;
    for (int i = 0; i < 2; ++i)
        commands.push_back(std::make_unique<TVoiceCommand>());
    commands[0]->SetName(QStringLiteral("on"));
    commands[0]->SetVoicePattern(Template(25, 4, 400)); // 408 bytes
    commands[1]->SetName(QStringLiteral("off"));
    commands[1]->SetVoicePattern(Template(13, 10, 520)); // 528 bytes
    return commands;
}

// A project's settings: 1.5 s words, 10 s timeout, threshold 12.5, automatic noise, USB,
// 19200 bps, pins IO1 and IO12 on.
struct TSettings : TProjectSettings
{
    TSettings()
    {
        SetDefaults();
        SetWordLength(1500);
        SetTTW(10);
        SetMaxDistance(12.5f);
        SetThresholdString(QStringLiteral("Auto"));
        SetCommIntf(QStringLiteral("USB"));
        SetDataRate(19200);
        SetPinOn(0, true);
        SetPinOn(11, true);
    }
};

struct TRun
{
    TScriptedDevice device;
    TSettings settings;
    TProjectUpload upload;
    QStringList steps;
    std::vector<int32_t> progress;
    int32_t value = 0;

    TRun()
    {
        upload.OnStep = [this](TUploadStep AStep) { steps.append(QString::fromLatin1(UploadStepName(AStep))); };
        upload.OnProgress = [this](int32_t AValue) {
            EXPECT_EQ(value, AValue); // the target is written before it is announced
            progress.push_back(AValue);
        };
    }
    bool Run(const TVoiceCommandList &ACommands = TwoCommands())
    {
        return upload.Upload(device, ACommands, settings, value);
    }
};

const QStringList cAllOps = {QStringLiteral("IsConnected"),          QStringLiteral("ReadDeviceInfo"),
                             QStringLiteral("ReadScratchPad"),       QStringLiteral("PrepareUpload"),
                             QStringLiteral("WriteMemory 0x3200 920"), QStringLiteral("WriteMemory 0x100 8"),
                             QStringLiteral("WriteMemory 0x200 384"),  QStringLiteral("WriteScratchPad")};

} // namespace

TEST(ProjectUpload, WritesTheImageAndTheScratchPadInOrder)
{
    TRun run;
    ASSERT_TRUE(run.Run()) << run.upload.Error().toStdString();

    EXPECT_EQ(run.device.Ops, cAllOps);
    EXPECT_EQ(run.steps, (QStringList{QStringLiteral("BuildMemoryImage"), QStringLiteral("ValidateWordLength"),
                                      QStringLiteral("ReadDeviceScratchPad"), QStringLiteral("PrepareUpload"),
                                      QStringLiteral("WriteMemoryImage"), QStringLiteral("WriteDeviceScratchPad")}));
    EXPECT_EQ(run.progress, (std::vector<int32_t>{95, 100}));
    const TMemoryImage image = BuildMemoryImage(TwoCommands());
    ASSERT_EQ(run.device.Memory.size(), 3u);
    EXPECT_EQ(run.device.Memory[0], image.Templates);
    EXPECT_EQ(run.device.Memory[1], image.NFramesBytes());
    EXPECT_EQ(run.device.Memory[2], image.Actions);

    const TVocoraScratchPad &w = run.device.Written;
    EXPECT_EQ(Val(w.rCurr.rCount), 2);
    EXPECT_EQ(Val(w.rCurr.rBase), 0x3200u + 920u);
    EXPECT_EQ(Val(w.rCurr.padding[0]), 0xAB); // the board's own bytes go back as read
    EXPECT_EQ(Val(w.rCurr.padding[1]), 0xCD);
    EXPECT_EQ(std::memcmp(&w.memcfg, &run.device.Pad.memcfg, sizeof w.memcfg), 0);
    EXPECT_EQ(Val(w.params.buffSize), 24000u);
    EXPECT_EQ(Val(w.params.dstMax), 12.5f);
    EXPECT_EQ(Val(w.params.threshold), 50u); // automatic noise: the board's fixed level stays
    EXPECT_EQ(Val(w.params.recTTW), 10u);
    EXPECT_EQ(Val(w.params.commBaud), 19200u);
    // Bits 1 and 2 set, interface USB (bits 4-6 cleared), automatic noise and the board's bits
    // 8 and 31 kept.
    EXPECT_EQ(Val(w.options.val), 0x80000107u);
    EXPECT_EQ(Val(w.gpiocfg.val), 0x801u);
    EXPECT_EQ(Val(w.gpiocfg.dir), 0u);
    EXPECT_EQ(std::memcmp(&w, &run.upload.ScratchPad(), sizeof w), 0);
}

TEST(ProjectUpload, FixedNoiseLevelAndUartGoIntoTheScratchPad)
{
    // A level below 0, which only a document can hold, goes as 0: -1 is no "Auto", and -5 no
    // level of 4294967291.
    for (const auto &[text, level] : {std::pair{"70", 70u}, {"0", 0u}, {"-5", 0u}, {"-1", 0u}}) {
        TRun run;
        run.settings.SetThresholdString(QString::fromLatin1(text));
        run.settings.SetCommIntf(QStringLiteral("UART"));
        run.device.Pad.options.val = 0x00000006;
        ASSERT_TRUE(run.Run()) << text;
        EXPECT_EQ(Val(run.device.Written.params.threshold), level) << text;
        EXPECT_EQ(Val(run.device.Written.options.val), 0x16u) << text;
    }
}

// Each failing operation ends the upload at once: nothing after it is tried, and the target
// stays where it was (95 before the board has prepared the upload, 100 after).
TEST(ProjectUpload, FailingOperationStopsTheRest)
{
    const struct {
        const char *op;
        int nth;
        TUploadStep step;
        int32_t progress;
        int opsMade;
    } cases[] = {
        {"ReadScratchPad", 1, TUploadStep::ReadDeviceScratchPad, 95, 3},
        {"PrepareUpload", 1, TUploadStep::PrepareUpload, 95, 4},
        {"WriteMemory", 1, TUploadStep::WriteMemoryImage, 100, 5},
        {"WriteMemory", 2, TUploadStep::WriteMemoryImage, 100, 6},
        {"WriteMemory", 3, TUploadStep::WriteMemoryImage, 100, 7},
        {"WriteScratchPad", 1, TUploadStep::WriteDeviceScratchPad, 100, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " #" + std::to_string(c.nth));
        TRun run;
        run.device.FailOp = QString::fromLatin1(c.op);
        run.device.FailNth = c.nth;
        EXPECT_FALSE(run.Run());
        EXPECT_EQ(run.upload.FailedStep(), c.step);
        EXPECT_FALSE(run.upload.Error().isEmpty());
        EXPECT_EQ(run.value, c.progress);
        EXPECT_EQ(run.device.Ops, cAllOps.mid(0, c.opsMade));
    }
}

// Refusals made before the board is touched: preparing would already erase its memory.
TEST(ProjectUpload, UnusableProjectTouchesNothing)
{
    TRun shortTemplate;
    TVoiceCommandList commands = TwoCommands();
    commands[1]->SetVoicePattern(QByteArray(7, '\1'));
    EXPECT_FALSE(shortTemplate.Run(commands));
    EXPECT_EQ(shortTemplate.upload.FailedStep(), TUploadStep::BuildMemoryImage);
    EXPECT_TRUE(shortTemplate.upload.Error().contains(QStringLiteral("\"off\""))) << shortTemplate.upload.Error().toStdString();
    EXPECT_TRUE(shortTemplate.device.Ops.isEmpty());
    EXPECT_EQ(shortTemplate.value, 95);

    TRun noWordLength;
    noWordLength.settings.SetWordLengthIndex(-1);
    EXPECT_FALSE(noWordLength.Run());
    EXPECT_EQ(noWordLength.upload.FailedStep(), TUploadStep::BuildMemoryImage);
    EXPECT_TRUE(noWordLength.device.Ops.isEmpty());
}

TEST(ProjectUpload, TwoSecondWordsOnTheShortWordBoardFailAt95)
{
    TRun run;
    run.device.DeviceType = 40;
    run.settings.SetWordLength(2000);
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.upload.FailedStep(), TUploadStep::ValidateWordLength);
    EXPECT_EQ(run.value, 95);
    EXPECT_EQ(run.device.Ops, cAllOps.mid(0, 2));

    // 1.5 s words are fine there.
    TRun fine;
    fine.device.DeviceType = 40;
    EXPECT_TRUE(fine.Run());

    // The editor's own check (which shows its card) takes the place of the plain one.
    TRun page;
    int asked = 0;
    page.upload.ValidateWordLengthFunc = [&] {
        ++asked;
        return false;
    };
    EXPECT_FALSE(page.Run());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page.upload.FailedStep(), TUploadStep::ValidateWordLength);
    EXPECT_TRUE(page.device.Ops.isEmpty());
}

// Only the short-word board refuses, and only the 2 s word; a board that is not there or does
// not say its type refuses nothing.
TEST(BoardWordLength, OnlyTheShortWordBoardLimitsTheWord)
{
    struct Case { const char *name; uint8_t type; QString fail; int32_t limit; bool fits1500, fits2000; };
    const Case cases[] = {
        {"short-word board", DEVICE_TYPE_SHORT_WORDS, {}, 1500, true, false},
        {"another board", 41, {}, 0, true, true},
        {"not connected", DEVICE_TYPE_SHORT_WORDS, QStringLiteral("IsConnected"), 0, true, true},
        {"no device info", DEVICE_TYPE_SHORT_WORDS, QStringLiteral("ReadDeviceInfo"), 0, true, true},
    };
    for (const Case &c : cases) {
        // A board of its own for each question: the scripted one fails a call only once.
        const auto ask = [&c](auto AQuestion) {
            TScriptedDevice device;
            device.DeviceType = c.type;
            device.FailOp = c.fail;
            return AQuestion(device);
        };
        EXPECT_EQ(ask([](IVocoraIntf &D) { return BoardWordLengthLimitMs(D); }), c.limit) << c.name;
        EXPECT_EQ(ask([](IVocoraIntf &D) { return IsShortWordBoard(D); }), c.limit != 0) << c.name;
        EXPECT_TRUE(ask([](IVocoraIntf &D) { return WordLengthFitsBoard(D, 1000); })) << c.name;
        EXPECT_EQ(ask([](IVocoraIntf &D) { return WordLengthFitsBoard(D, 1500); }), c.fits1500) << c.name;
        EXPECT_EQ(ask([](IVocoraIntf &D) { return WordLengthFitsBoard(D, 2000); }), c.fits2000) << c.name;
    }
}

TEST(ProjectUpload, SecondUploadWhileOneRunsDoesNothing)
{
    TRun run;
    bool nested = true;
    int32_t nestedProgress = -1;
    run.device.DuringWrite = [&] {
        if (run.device.Memory.size() == 1)
            nested = run.upload.Upload(run.device, TwoCommands(), run.settings, nestedProgress);
    };
    EXPECT_TRUE(run.Run());
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedProgress, -1);
    EXPECT_EQ(run.device.Ops, cAllOps);
    EXPECT_FALSE(run.upload.IsRunning());
}
