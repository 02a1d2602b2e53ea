#pragma once

// The one-pass check of a UTF-8 document: its text checked and copied, with its line ends
// normalized and its long texts left out, into the buffer the document then parses in place.

#include "model/unLongTexts.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace DocumentCheck {

struct TCheckedCopyResult {
    size_t Length = 0;            // of the copy
    bool NeedsTreeCheck = false;  // whether WellFormednessFault must still walk the parsed tree
    std::vector<TLongText> LongTexts;
};

// Copies AText (UTF-8 after a byte order mark, if any) into ADest, which holds AText.size()
// bytes, while checking it as DecodeDocument, CheckCharacters, CheckMarkup and
// NormalizeLineEnds do together. Any fault throws EProjectError, whose reason may be of no
// use: the caller then lets the checks one by one find and name it.
TCheckedCopyResult CheckedCopy(std::string_view AText, char *ADest);

} // namespace DocumentCheck
