#pragma once

// What the document checks share: the refusal of a document that is not well-formed,
// and a prefix compare.

#include "model/unValueCodec.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace DocumentCheck {

[[noreturn]] inline void NotWellFormed(const std::string &AReason)
{
    throw EProjectError("the document is not well-formed XML: " + AReason);
}

// A compare of known length, which the compiler inlines (the markup check asks
// this at every tag).
template <size_t N>
bool StartsWith(std::string_view AText, const char (&APrefix)[N])
{
    return AText.size() >= N - 1 && std::memcmp(AText.data(), APrefix, N - 1) == 0;
}

} // namespace DocumentCheck
