// The virtual board's own parts: what it hears, the template it computes, the files it takes
// and the fault options it understands.

#include "devicelib/unBoardOptions.h"
#include "devicelib/unBoardSocket.h"
#include "devicelib/unUtteranceSource.h"
#include "devicelib/unVirtualBoard.h"
#include "recognition/unSoundFile.h"
#include "recognition/unVoiceFeatures.h"
#include "tstWavFile.h"
#include "devicelib/unVocoraProtocol.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::vector<int16_t> Tone(double AHz, int ASamples, double AAmplitude = 8000)
{
    std::vector<int16_t> samples(ASamples);
    for (int i = 0; i < ASamples; ++i)
        samples[i] = int16_t(std::lround(AAmplitude * std::sin(2 * M_PI * AHz * i / 8000.0)));
    return samples;
}

struct TTemplateView
{
    int32_t frames = 0;
    int32_t length = 0;
    std::vector<float> values;
};

TTemplateView View(const std::vector<uint8_t> &ABytes)
{
    TTemplateView v;
    std::memcpy(&v.frames, ABytes.data(), 4);
    std::memcpy(&v.length, ABytes.data() + 4, 4);
    v.values.resize((ABytes.size() - 8) / 4);
    if (!v.values.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(v.values.data(), ABytes.data() + 8, v.values.size() * 4);
    return v;
}

int LoudestBand(const TTemplateView &AView, int AFrame)
{
    int best = 0;
    for (int b = 1; b < AView.length; ++b)
        if (AView.values[AFrame * AView.length + b] > AView.values[AFrame * AView.length + best])
            best = b;
    return best;
}

} // namespace

TEST(Template, HeaderDescribesTheFramesAndTheWholeFitsTheLimit)
{
    struct TCase { int samples; size_t maxBytes; int32_t frames; };
    const TCase cases[] = {
        {8000, 16000, 98},  // 1 s: 25 ms frames at a 10 ms hop
        {8000, 1000, 15},   // cut so that 8 + F x 64 <= 1000
        {200, 400, 1},      // exactly one frame
        {199, 398, 0},      // shorter than a frame
        {8000, 71, 0},      // room for the header only
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.samples);
        const auto bytes = voicefeatures::ComputeTemplate(Tone(440, c.samples), c.maxBytes);
        ASSERT_GE(bytes.size(), 8u);
        const TTemplateView v = View(bytes);
        EXPECT_EQ(v.frames, c.frames);
        EXPECT_EQ(v.length, 16);
        EXPECT_EQ(bytes.size(), 8 + size_t(v.frames) * v.length * 4);
        EXPECT_LE(bytes.size(), c.maxBytes);
    }
    EXPECT_TRUE(voicefeatures::ComputeTemplate(Tone(440, 8000), 7).empty());
}

TEST(Template, FeaturesFollowTheSpectrum)
{
    const TTemplateView low = View(voicefeatures::ComputeTemplate(Tone(300, 2000), 100000));
    const TTemplateView high = View(voicefeatures::ComputeTemplate(Tone(3000, 2000), 100000));
    ASSERT_GT(low.frames, 3);
    EXPECT_LE(LoudestBand(low, 3), 2);
    EXPECT_GE(LoudestBand(high, 3), 12);
    for (float value : low.values)
        ASSERT_TRUE(std::isfinite(value));
    // Silence gives finite (very low) values too.
    const TTemplateView quiet = View(voicefeatures::ComputeTemplate(std::vector<int16_t>(800, 0), 100000));
    for (float value : quiet.values)
        ASSERT_TRUE(std::isfinite(value));
}

TEST(Hearing, FindsTheWordBetweenSilences)
{
    std::vector<int16_t> samples(4000, 0);
    const auto word = Tone(500, 3200);
    samples.insert(samples.end(), word.begin(), word.end());
    samples.insert(samples.end(), 4000, 0);
    const double noise = voicefeatures::EstimateNoiseRms(samples);
    const auto span = voicefeatures::FindSpeech(samples, noise);
    // 50 ms of margin on each side.
    EXPECT_EQ(span.begin, 4000u - 400u);
    EXPECT_EQ(span.end, 7200u + 400u);

    EXPECT_EQ(voicefeatures::FindSpeech(std::vector<int16_t>(8000, 3), 300).end, 0u);
    EXPECT_EQ(voicefeatures::FindSpeech({}, 300).end, 0u);
    // A fixed noise level above the word hears nothing.
    EXPECT_EQ(voicefeatures::FindSpeech(samples, 20000).end, 0u);
}


TEST(UtteranceFiles, WavIsMixedDownAndResampledTo8kHz)
{
    std::vector<int16_t> samples;
    QString error;
    ASSERT_TRUE(TUtteranceSource::LoadWav(MakeWav(1, 1, 8000, 16, Pcm16({1, -2, 300})), samples, error));
    EXPECT_EQ(samples, (std::vector<int16_t>{1, -2, 300}));

    // Stereo at 16 kHz: channels averaged, every second frame kept.
    ASSERT_TRUE(TUtteranceSource::LoadWav(MakeWav(1, 2, 16000, 16, Pcm16({100, 300, 0, 0, -100, -300, 0, 0})),
                                          samples, error));
    EXPECT_EQ(samples, (std::vector<int16_t>{200, -200}));

    // A data chunk that claims more than the file holds gives what is there.
    ASSERT_TRUE(TUtteranceSource::LoadWav(MakeWav(1, 1, 8000, 16, Pcm16({5, 6}), 1000), samples, error));
    EXPECT_EQ(samples.size(), 2u);
}

TEST(UtteranceFiles, OtherFilesAreRefusedWithAReason)
{
    std::vector<int16_t> samples;
    const QByteArray refused[] = {
        MakeWav(1, 1, 8000, 8, QByteArray(10, 'x')),   // 8-bit
        MakeWav(3, 1, 8000, 32, QByteArray(16, 0)),    // float
        MakeWav(1, 0, 8000, 16, QByteArray(4, 0)),     // no channels
        QByteArray("RIFF\x04\0\0\0WAVE", 12),      // no chunks at all
        QByteArray("not a wave file"),
        QByteArray(),
    };
    for (const QByteArray &data : refused) {
        QString error;
        EXPECT_FALSE(TUtteranceSource::LoadWav(data, samples, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Which file a recording hears and which one listening hears, for the names a folder holds.
// Takes of a word (<word>-<N>) are split: recordings the first, listening the others; a folder
// with no second take of any word keeps its one turn through the files in name order.
TEST(UtteranceFiles, RecordingAndListeningHearTheTakesApart)
{
    struct TCase
    {
        const char *what;
        QStringList files;
        QStringList recorded;  // the order recordings hear, once round
        QStringList heard;     // the order listening hears, once round
        bool takes;
    };
    const TCase cases[] = {
        {"single files keep the name order",
         {"02-lights-off.wav", "01-lights-on.wav", "a1.wav", "a2.raw"},
         {"01-lights-on.wav", "02-lights-off.wav", "a1.wav", "a2.raw"},
         {"01-lights-on.wav", "02-lights-off.wav", "a1.wav", "a2.raw"},
         false},
        {"numbered files of other words are single files",
         {"b00-lights-on-1.wav", "b01-lights-on-3.wav", "b02-lights-off-1.wav"},
         {"b00-lights-on-1.wav", "b01-lights-on-3.wav", "b02-lights-off-1.wav"},
         {"b00-lights-on-1.wav", "b01-lights-on-3.wav", "b02-lights-off-1.wav"},
         false},
        {"takes: words cycle, then takes; take 10 after take 2; a lone take is heard once a turn",
         {"lights-on-2.wav", "Lights-On-1.wav", "lights-on-10.pcm", "lights-off-1.wav", "lights-off-2.wav",
          "open-door-1.wav"},
         {"lights-off-1.wav", "Lights-On-1.wav", "open-door-1.wav"},
         {"lights-off-2.wav", "lights-on-2.wav", "open-door-1.wav", "lights-on-10.pcm"},
         true},
        {"a word without a number is a lone take among the takes",
         {"weather.wav", "call-home-3.wav", "call-home-1.wav"},
         {"call-home-1.wav", "weather.wav"},
         {"call-home-3.wav", "weather.wav"},
         true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Each file holds its own number of samples, so that what is heard tells the file.
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            QFile file(dir.filePath(c.files[i]));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const QByteArray pcm(2 * (i + 1), char(1));
            file.write(c.files[i].endsWith(QStringLiteral(".wav")) ? MakeWav(1, 1, 8000, 16, pcm) : pcm);
        }
        TUtteranceSource source;
        source.SetFolder(dir.path());
        EXPECT_EQ(source.HasTakes(), c.takes);
        EXPECT_EQ(source.RecordingOrder(), c.recorded);
        EXPECT_EQ(source.ListeningOrder(), c.heard);
        auto samplesOf = [&](const QString &AName) { return size_t(c.files.indexOf(AName) + 1); };
        // Recording and listening in turns, twice round: with takes each keeps its own place,
        // without them they share one, as the board always had it.
        const qsizetype steps = 2 * std::max(c.recorded.size(), c.heard.size());
        for (qsizetype i = 0; i < steps; ++i) {
            const bool recording = i % 2 == 0;
            const TUtterance u = recording ? source.NextRecording() : source.NextHeard();
            const QString expected = !c.takes      ? c.recorded[i % c.recorded.size()]
                                     : recording ? c.recorded[(i / 2) % c.recorded.size()]
                                                 : c.heard[(i / 2) % c.heard.size()];
            EXPECT_EQ(u.name, expected) << i;
            EXPECT_EQ(u.samples.size(), samplesOf(u.name)) << i;
        }
    }
}

// An utterance that is no regular file (a link to an endless device among the files) is refused
// at once, not read until memory runs out.
TEST(UtteranceFiles, EndlessInputsAreRefused)
{
    std::vector<int16_t> samples;
    for (const char *path : {"/dev/zero", "/dev/urandom"}) {
        QString error;
        EXPECT_FALSE(TUtteranceSource::LoadFile(QString::fromLatin1(path), samples, error)) << path;
        EXPECT_EQ(error, QStringLiteral("not a regular file")) << path;
    }
}

// MakeWav's header with one field replaced: AOffset counts from the file's start ("fmt " body
// at 32: channels 34, rate 36, block size 44; data size at 52).
QByteArray WithField(QByteArray AWav, int AOffset, uint32_t AValue, int ABytes)
{
    for (int i = 0; i < ABytes; ++i)
        AWav[AOffset + i] = char((AValue >> (8 * i)) & 0xFF);
    return AWav;
}

TEST(UtteranceFiles, HeadersThatLieAreRefusedOrBounded)
{
    const QByteArray second(16000, '\x01');  // 1 s of mono 16-bit sound at 8 kHz
    struct TCase { const char *what; QByteArray wav; const char *reason; };
    const TCase refused[] = {
        {"1 Hz", MakeWav(1, 1, 1, 16, QByteArray(1 << 20, '\x01')), "a rate of 1 Hz (4000 to 192000 Hz are taken)"},
        {"3999 Hz", MakeWav(1, 1, 3999, 16, second), "a rate of 3999 Hz"},
        {"192001 Hz", MakeWav(1, 1, 192001, 16, second), "a rate of 192001 Hz"},
        {"no rate", MakeWav(1, 1, 0, 16, second), "a rate of 0 Hz"},
        {"0 channels", MakeWav(1, 0, 8000, 16, second), "claims 0 channels"},
        {"65535 channels", WithField(MakeWav(1, 1, 8000, 16, second), 34, 65535, 2), "claims 65535 channels"},
        {"block size 3", WithField(MakeWav(1, 1, 8000, 16, second), 44, 3, 2), "block size of 3 bytes does not fit 1 channel"},
        {"block size 0", WithField(MakeWav(1, 2, 8000, 16, second), 44, 0, 2), "block size of 0 bytes"},
        {"fmt cut short", WithField(MakeWav(1, 1, 8000, 16, second), 28, 8, 4), "no format"},
    };
    for (const TCase &c : refused) {
        std::vector<int16_t> samples;
        QString error;
        EXPECT_FALSE(TUtteranceSource::LoadWav(c.wav, samples, error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
    }

    // Sizes that lie give what is there, and no more than the board ever hears: 60 s.
    struct TBounded { const char *what; QByteArray wav; size_t samples; };
    const TBounded bounded[] = {
        {"data size beyond the file", WithField(MakeWav(1, 1, 8000, 16, second), 52, 0xFFFFFFFFu, 4), 8000},
        {"4000 Hz, 2 s", MakeWav(1, 1, 4000, 16, second), 15999},
        {"192000 Hz", MakeWav(1, 1, 192000, 16, QByteArray(384000, '\x01')), 8000},
        {"4000 Hz, 131 s", MakeWav(1, 1, 4000, 16, QByteArray(1 << 20, '\x01')), soundfile::MAX_SAMPLES},
        {"8000 Hz, 70 s", MakeWav(1, 1, 8000, 16, QByteArray(70 * 16000, '\x01')), soundfile::MAX_SAMPLES},
        {"256 channels", MakeWav(1, 256, 8000, 16, QByteArray(512 * 10, '\x01')), 10},
    };
    for (const TBounded &c : bounded) {
        std::vector<int16_t> samples;
        QString error;
        ASSERT_TRUE(TUtteranceSource::LoadWav(c.wav, samples, error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(samples.size(), c.samples) << c.what;
        EXPECT_EQ(samples.back(), 0x0101) << c.what;
    }

    // The cut does not change what is heard before it.
    std::vector<int16_t> tone = Tone(440, 44100 * 2);
    const QByteArray pcm(reinterpret_cast<const char *>(tone.data()), qsizetype(tone.size() * 2));
    const QByteArray wav = MakeWav(1, 1, 44100, 16, pcm);
    const auto *bytes = reinterpret_cast<const uint8_t *>(wav.constData());
    std::vector<int16_t> whole, cut;
    std::string error;
    ASSERT_TRUE(soundfile::DecodeWav(bytes, size_t(wav.size()), whole, error));
    ASSERT_TRUE(soundfile::DecodeWav(bytes, size_t(wav.size()), cut, error, 1001));
    ASSERT_EQ(cut.size(), 1001u);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

TEST(FaultOptions, ParseOperationArgumentAndWhen)
{
    struct TCase { TBoardFault::TKind kind; const char *text; bool ok; uint8_t op; int occurrence; int delay; const char *corruption; };
    const TCase cases[] = {
        {TBoardFault::Fail, "RECORD", true, vocproto::OP_RECORD, 0, 0, ""},
        {TBoardFault::Fail, "record:once", true, vocproto::OP_RECORD, 1, 0, ""},
        {TBoardFault::Fail, "WriteMemory:3", true, vocproto::OP_WRITE_MEMORY, 3, 0, ""},
        {TBoardFault::Vanish, "READ_PCM:always", true, vocproto::OP_READ_PCM, 0, 0, ""},
        {TBoardFault::Late, "DEVICE_INFO:2500:once", true, vocproto::OP_DEVICE_INFO, 1, 2500, ""},
        {TBoardFault::Corrupt, "READ_TEMPLATE:header", true, vocproto::OP_READ_TEMPLATE, 0, 0, "header"},
        {TBoardFault::Fail, "FOO", false, 0, 0, 0, ""},
        {TBoardFault::Fail, "DATA", false, 0, 0, 0, ""},
        {TBoardFault::Fail, "RECORD:twice", false, 0, 0, 0, ""},
        {TBoardFault::Fail, "RECORD:0", false, 0, 0, 0, ""},
        {TBoardFault::Fail, "RECORD:once:again", false, 0, 0, 0, ""},
        {TBoardFault::Late, "RECORD", false, 0, 0, 0, ""},
        {TBoardFault::Late, "RECORD:-5", false, 0, 0, 0, ""},
        {TBoardFault::Corrupt, "RECORD:mangled", false, 0, 0, 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        TBoardFault fault;
        QString error;
        ASSERT_EQ(TBoardFault::Parse(c.kind, QString::fromLatin1(c.text), fault, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(fault.op, c.op);
        EXPECT_EQ(fault.occurrence, c.occurrence);
        EXPECT_EQ(fault.delayMs, c.delay);
        EXPECT_EQ(fault.corruption, QString::fromLatin1(c.corruption));
    }
}

// The command line gives the configuration the board starts with, or the one message it ends with.
TEST(BoardOptions, ArgumentsGiveTheConfigurationOrTheReason)
{
    const QString folder = QDir::tempPath();
    struct TCase
    {
        QStringList args;
        QString error = {};  // empty: accepted
        QString socket = {};
        int deviceType = 0;
        uint32_t memorySize = 256 * 1024;
        bool silence = false, microphone = false;
        int recordDelayMs = -1, replugAfterMs = -1;
        size_t faults = 0;
        int logWindowMs = 1000;
        int acceptRetryMs = -1;
        int quietAfterWordMs = 500;
    };
    const TCase cases[] = {
        {{}, {}, boardsocket::Path()},
        {{"--socket", "/tmp/b.sock", "--device-type", "40", "--memory-size", "0x4000"}, {}, "/tmp/b.sock", 40, 0x4000},
        {{"--socket", "s", "--memory-size", "16777216", "--record-delay", "0", "--replug-after", "3600000"},
         {}, "s", 0, 16777216, false, false, 0, 3600000},
        // Silence wins over the microphone, which then does not clash with the files.
        {{"--socket", "s", "--silence", "--microphone", "--utterances", folder}, {}, "s", 0, 256 * 1024, true, false},
        {{"--socket", "s", "--microphone"}, {}, "s", 0, 256 * 1024, false, true},
        {{"--socket", "s", "--fail", "RECORD", "--fail", "HELLO:once", "--late", "READ_PCM:10", "--vanish", "RELEASE",
          "--corrupt", "READ_TEMPLATE:header:2"},
         {}, "s", 0, 256 * 1024, false, false, -1, -1, 5},
        // The files stand in for the microphone on a PC without audio input.
        {{"--socket", "s", "--microphone", "--utterances", folder}, {}, "s", 0, 256 * 1024, false, true},
        {{"--device-type", "256"}, "--device-type takes 0 to 255"},
        {{"--device-type", "x"}, "--device-type takes 0 to 255"},
        {{"--memory-size", "16383"}, "--memory-size takes 16384 to 16777216"},
        {{"--memory-size", "16777217"}, "--memory-size takes 16384 to 16777216"},
        {{"--record-delay", "600001"}, "--record-delay takes milliseconds"},
        {{"--replug-after", "-1"}, "--replug-after takes milliseconds"},
        {{"--socket", "s", "--log-window", "10"}, {}, "s", 0, 256 * 1024, false, false, -1, -1, 0, 10},
        {{"--log-window", "9"}, "--log-window takes 10 to 60000 milliseconds"},
        {{"--socket", "s", "--accept-retry", "5"}, {}, "s", 0, 256 * 1024, false, false, -1, -1, 0, 1000, 5},
        {{"--accept-retry", "0"}, "--accept-retry takes 1 to 60000 milliseconds"},
        {{"--socket", "s", "--quiet-after", "50"}, {}, "s", 0, 256 * 1024, false, false, -1, -1, 0, 1000, -1, 50},
        {{"--quiet-after", "49"}, "--quiet-after takes 50 to 5000 milliseconds"},
        {{"--quiet-after", "5001"}, "--quiet-after takes 50 to 5000 milliseconds"},
        {{"--late", "RECORD"}, "--late: --late needs OP:MS, got \"RECORD\""},
        {{"--fail", "NOPE"}, "--fail: unknown operation \"NOPE\""},
        {{"--utterances", folder + "/no-such-folder-here"},
         "--utterances: " + folder + "/no-such-folder-here is not a folder"},
        {{"--no-such-option"}, "Unknown option 'no-such-option'."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        TBoardOptions options;
        TBoardConfig config;
        QString error;
        const bool ok = options.Parse(QStringList{QStringLiteral("vocora-board")} + c.args, config, error);
        EXPECT_EQ(error.toStdString(), c.error.toStdString());
        ASSERT_EQ(ok, c.error.isEmpty());
        if (!ok)
            continue;
        EXPECT_EQ(config.socketName, c.socket);
        EXPECT_EQ(config.deviceType, c.deviceType);
        EXPECT_EQ(config.memorySize, c.memorySize);
        EXPECT_EQ(config.silence, c.silence);
        EXPECT_EQ(config.microphone, c.microphone);
        EXPECT_EQ(config.recordDelayMs, c.recordDelayMs);
        EXPECT_EQ(config.replugAfterMs, c.replugAfterMs);
        EXPECT_EQ(config.faults.size(), c.faults);
        EXPECT_EQ(config.logWindowMs, c.logWindowMs);
        EXPECT_EQ(config.acceptRetryMs, c.acceptRetryMs);
        EXPECT_EQ(config.quietAfterWordMs, c.quietAfterWordMs);
    }
}

// The checksums are the standard ones, so that firmware can use any implementation of them.
TEST(Checksums, MatchTheStandardCheckValues)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(vocproto::Crc16(check, sizeof check), 0x29B1);      // CRC-16/CCITT-FALSE
    EXPECT_EQ(vocproto::Crc32(check, sizeof check), 0xCBF43926u); // CRC-32 (zlib)
    EXPECT_EQ(vocproto::Crc32(nullptr, 0), 0u);
}

TEST(Frames, EncodeAndDecodeRefuseDamage)
{
    vocproto::TFrame frame;
    frame.op = vocproto::OP_RECORD;
    frame.seq = 200;
    frame.payload = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t report[vocproto::REPORT_SIZE];
    vocproto::Encode(frame, report);
    vocproto::TFrame back;
    ASSERT_EQ(vocproto::Decode(report, back), vocproto::TDecodeResult::Ok);
    EXPECT_EQ(back.op, frame.op);
    EXPECT_EQ(back.seq, frame.seq);
    EXPECT_EQ(back.payload, frame.payload);

    struct TDamage { int offset; uint8_t value; vocproto::TDecodeResult result; };
    const TDamage damages[] = {
        {0, 0x55, vocproto::TDecodeResult::BadMagic},
        {30, 0x01, vocproto::TDecodeResult::BadChecksum},  // a payload byte
        {63, 0x00, vocproto::TDecodeResult::BadChecksum},
    };
    for (const TDamage &d : damages) {
        uint8_t damaged[vocproto::REPORT_SIZE];
        std::memcpy(damaged, report, sizeof damaged);
        damaged[d.offset] ^= d.value ? d.value : 0xFF;
        EXPECT_EQ(vocproto::Decode(damaged, back), d.result) << d.offset;
    }
    // Sound frames of another version or with a length past the payload are told apart.
    auto resealed = [&](int AOffset, uint8_t AValue) {
        uint8_t r[vocproto::REPORT_SIZE];
        std::memcpy(r, report, sizeof r);
        r[AOffset] = AValue;
        const uint16_t crc = vocproto::Crc16(r, 62);
        r[62] = uint8_t(crc & 0xFF);
        r[63] = uint8_t(crc >> 8);
        return vocproto::Decode(r, back);
    };
    EXPECT_EQ(resealed(1, 2), vocproto::TDecodeResult::BadVersion);
    EXPECT_EQ(resealed(5, 57), vocproto::TDecodeResult::BadLength);
    EXPECT_EQ(resealed(5, 56), vocproto::TDecodeResult::Ok);
}
