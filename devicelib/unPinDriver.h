#pragma once

// The board's 12 output pins as the recognised commands drive them: ON, OFF and TOGGLE at once,
// PULSE as a train of periods in time. Pure arithmetic on a clock the caller passes in
// (microseconds), so that the board runs it on its timers and tests run it on exact times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One entry of the uploaded action table (16 bytes per pin).
struct TPinAction
{
    uint8_t pin = 0;   // 0 to 11
    uint8_t code = 0;  // 0 NONE, 1 ON, 2 OFF, 3 TOGGLE, 4 PULSE
    uint32_t base = 0;   // period in ms
    uint32_t duty = 0;   // share of the period on, percent
    uint32_t nbase = 0;  // periods; 0 for ever
};

struct TPinChange
{
    uint64_t timeUs = 0;
    uint16_t pins = 0;  // the levels after the change, bit n = IO(n+1)
};

class TPinDriver
{
public:
    static constexpr int PINS = 12;
    static constexpr uint64_t NEVER = ~uint64_t(0);

    // The levels, with every pulse train stopped.
    void Reset(uint16_t APins);
    uint16_t Pins() const { return FPins; }
    // One command's actions at ANowUs (after the changes due before it). A change of the levels
    // is appended to AOut.
    void Apply(const std::vector<TPinAction> &AActions, uint64_t ANowUs, std::vector<TPinChange> &AOut);
    // The changes due up to and including ANowUs, in time order, one per instant.
    void Advance(uint64_t ANowUs, std::vector<TPinChange> &AOut);
    uint64_t NextChangeUs() const;
    bool Pulsing() const { return NextChangeUs() != NEVER; }

private:
    struct TTrain
    {
        bool running = false;
        uint64_t nextUs = 0;   // the next edge
        bool nextLevel = false;
        uint64_t periodUs = 0;
        uint64_t highUs = 0;
        uint64_t periodStartUs = 0;
        uint32_t left = 0;  // periods still to start after the current one; for ever when endless
        bool endless = false;
    };
    void SetLevel(int APin, bool AOn);

    uint16_t FPins = 0;
    std::array<TTrain, PINS> FTrains{};
};
