#pragma once

// The texts of a project document's values: numbers and hexadecimal bytes to
// and from element texts, and the error a document that cannot be read raises.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A document that cannot be read as a project: not well-formed, a wrong root
// element, or a required value that is missing, empty or not a number. The
// message names the element (as a path from the root) and what is wrong.
class EProjectError : public std::runtime_error {
public:
    explicit EProjectError(const std::string &AMessage) : std::runtime_error(AMessage) {}
};

// Conversions between values and element texts. Readers ignore white space
// around numbers and hexadecimal text; they throw EProjectError whose message
// says what is wrong with the text (the binding adds the element's path).
class TValueCodec {
public:
    TValueCodec() = delete;

    // Signed 32-bit decimal.
    static std::string IntToText(int32_t AValue);
    static int32_t TextToInt(std::string_view AText);
    // Unsigned 32-bit values are written through the signed path
    // (3000000000 as -1294967296); either form reads back as the same 32 bits.
    static std::string UIntToText(uint32_t AValue);
    static uint32_t TextToUInt(std::string_view AText);
    // Signed 8-bit: read as a 32-bit integer and kept to its low 8 bits.
    static std::string ByteToText(int8_t AValue);
    static int8_t TextToByte(std::string_view AText);

    // The decimal separator of the user's locale (QLocale::system()).
    static QString LocaleDecimalSeparator();
    // The 32-bit value widened to double, at most 15 significant digits, no
    // trailing zeros, ADecimalSeparator in place of the point: 12.3 gives
    // "12.3000001907349". Throws EProjectError for a value that is not finite.
    static std::string FloatToText(float AValue, const QString &ADecimalSeparator);
    // Reads the point, the comma and ALocaleSeparator alike as the decimal
    // separator, so that a document opens under any locale.
    static float TextToFloat(std::string_view AText,
                             const QString &ALocaleSeparator = LocaleDecimalSeparator());

    // Hexadecimal bytes: two upper-case digits per byte, high half first.
    // EncodeHex writes exactly 2 x ACount characters to ADest.
    static void EncodeHex(const uint8_t *ASource, size_t ACount, char *ADest);
    static std::string BytesToHex(QByteArrayView ABytes);
    // Decodes pairs of digits (either case) from the start of AText into ADest
    // until the first pair that is not two hexadecimal digits or until
    // ALength / 2 bytes; returns the number of bytes decoded. ADest holds ALength / 2 bytes.
    static size_t DecodeHex(const char *AText, size_t ALength, uint8_t *ADest);
    // The document's rule: the text length (in characters) divided by 2 gives the
    // size, an odd last digit is ignored, decoding stops at the first bad pair and
    // the rest of the array is zero.
    static QByteArray HexToBytes(std::string_view AText);
};
