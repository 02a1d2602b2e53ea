#include "device/unVocoraTypes.h"

namespace {

// The field's bits within the 32-bit word, computed in 64 bits so that a width of 32 or a
// shift of 32 and more stays defined.
uint32_t FieldMask(uint16_t ASpec)
{
    const unsigned width = ASpec & 0xFFu;
    const unsigned shift = (ASpec >> 8) & 0xFFu;
    if (width == 0 || shift >= 32)
        return 0;
    const uint64_t bits = width >= 64 ? ~uint64_t(0) : ((uint64_t(1) << width) - 1);
    return uint32_t((bits << shift) & 0xFFFFFFFFu);
}

unsigned FieldShift(uint16_t ASpec)
{
    return (ASpec >> 8) & 0xFFu;
}

} // namespace

uint32_t GetOptionField(const TOptions &AOptions, uint16_t ASpec)
{
    const uint32_t mask = FieldMask(ASpec);
    if (mask == 0)
        return 0;
    return (AOptions.val & mask) >> FieldShift(ASpec);
}

void SetOptionField(TOptions &AOptions, uint16_t ASpec, uint32_t AValue)
{
    const uint32_t mask = FieldMask(ASpec);
    if (mask == 0)
        return;
    const uint32_t placed = uint32_t((uint64_t(AValue) << FieldShift(ASpec)) & 0xFFFFFFFFu);
    AOptions.val = (AOptions.val & ~mask) | (placed & mask);
}
