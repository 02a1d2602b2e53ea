#include "devicelib/unPinDriver.h"

#include <algorithm>

void TPinDriver::Reset(uint16_t APins)
{
    FPins = APins & 0x0FFF;
    FTrains = {};
}

void TPinDriver::SetLevel(int APin, bool AOn)
{
    if (AOn)
        FPins = uint16_t(FPins | (1u << APin));
    else
        FPins = uint16_t(FPins & ~(1u << APin));
}

void TPinDriver::Apply(const std::vector<TPinAction> &AActions, uint64_t ANowUs, std::vector<TPinChange> &AOut)
{
    Advance(ANowUs, AOut);
    const uint16_t before = FPins;
    for (const TPinAction &a : AActions) {
        if (a.pin >= PINS || a.code == 0 || a.code > 4)
            continue;  // NONE, and entries no pin of ours can carry
        TTrain &train = FTrains[a.pin];
        // Any action of its own takes the pin from a train that drives it.
        train = TTrain();
        switch (a.code) {
        case 1:
            SetLevel(a.pin, true);
            break;
        case 2:
            SetLevel(a.pin, false);
            break;
        case 3:
            SetLevel(a.pin, !(FPins & (1u << a.pin)));
            break;
        case 4: {
            const uint64_t period = uint64_t(a.base) * 1000;
            // Th = T x D / 100 ms, kept exact in microseconds.
            const uint64_t high = std::min<uint64_t>(period, uint64_t(a.base) * std::min<uint32_t>(a.duty, 100) * 10);
            if (period == 0)
                break;  // no period: nothing to drive
            train.running = true;
            train.periodUs = period;
            train.highUs = high;
            train.periodStartUs = ANowUs;
            train.endless = a.nbase == 0;
            train.left = a.nbase ? a.nbase - 1 : 0;
            // A period starts on (unless it has no on time) and ends off.
            SetLevel(a.pin, high > 0);
            if (high > 0 && high < period) {
                train.nextUs = ANowUs + high;
                train.nextLevel = false;
            } else {
                train.nextUs = ANowUs + period;  // the level holds for the whole period
                train.nextLevel = high > 0;
            }
            break;
        }
        }
    }
    if (FPins != before)
        AOut.push_back({ANowUs, FPins});
}

uint64_t TPinDriver::NextChangeUs() const
{
    uint64_t next = NEVER;
    for (const TTrain &t : FTrains)
        if (t.running)
            next = std::min(next, t.nextUs);
    return next;
}

void TPinDriver::Advance(uint64_t ANowUs, std::vector<TPinChange> &AOut)
{
    for (;;) {
        const uint64_t at = NextChangeUs();
        if (at == NEVER || at > ANowUs)
            return;
        const uint16_t before = FPins;
        for (int pin = 0; pin < PINS; ++pin) {
            TTrain &t = FTrains[pin];
            if (!t.running || t.nextUs != at)
                continue;
            const bool periodEnds = at == t.periodStartUs + t.periodUs;
            if (!periodEnds) {
                // The fall inside a period.
                SetLevel(pin, false);
                t.nextUs = t.periodStartUs + t.periodUs;
                t.nextLevel = t.highUs > 0;
                continue;
            }
            if (!t.endless && t.left == 0) {
                // The train is over: the pin rests off.
                SetLevel(pin, false);
                t.running = false;
                continue;
            }
            if (!t.endless)
                --t.left;
            t.periodStartUs = at;
            SetLevel(pin, t.highUs > 0);
            if (t.highUs > 0 && t.highUs < t.periodUs)
                t.nextUs = at + t.highUs;
            else
                t.nextUs = at + t.periodUs;
        }
        if (FPins != before)
            AOut.push_back({at, FPins});
    }
}
