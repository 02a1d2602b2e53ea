// libFuzzer entry: arbitrary bytes as a project document.
#include "FuzzProjectDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    return FuzzProjectDocument(AData, ASize);
}
