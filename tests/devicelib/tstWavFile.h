#pragma once

// WAV files written byte by byte from the format, for the board's utterance folder.

#include <QByteArray>

#include <cstdint>

// A RIFF WAVE file with an unrelated chunk before "fmt " (as many tools write); ADeclaredData,
// when not 0, is the data size the header claims.
inline QByteArray MakeWav(uint16_t AFormat, uint16_t AChannels, uint32_t ARate, uint16_t ABits,
                          const QByteArray &AData, uint32_t ADeclaredData = 0)
{
    QByteArray wav;
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&wav](uint16_t v) {
        wav.append(char(v & 0xFF));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    u32(uint32_t(48 + AData.size()));
    wav.append("WAVE");
    wav.append("LIST");
    u32(3);
    wav.append("abc", 3);
    wav.append('\0');  // pad byte of the odd-sized chunk
    wav.append("fmt ");
    u32(16);
    u16(AFormat);
    u16(AChannels);
    u32(ARate);
    u32(ARate * AChannels * ABits / 8);
    u16(uint16_t(AChannels * ABits / 8));
    u16(ABits);
    wav.append("data");
    u32(ADeclaredData ? ADeclaredData : uint32_t(AData.size()));
    wav.append(AData);
    return wav;
}

// 16-bit little-endian samples.
inline QByteArray Pcm16(std::initializer_list<int16_t> AValues)
{
    QByteArray data;
    for (int16_t v : AValues) {
        data.append(char(uint16_t(v) & 0xFF));
        data.append(char(uint16_t(v) >> 8));
    }
    return data;
}
