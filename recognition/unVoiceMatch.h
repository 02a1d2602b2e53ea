#pragma once

// Matching an utterance against voice templates by dynamic time warping: one implementation for
// the virtual board and the command-line tool, so that what the tool reports is what the board
// does.
//
// The distance of two templates, as the acceptance threshold reads it:
//   1. Each template's log band energies are floored at 10 below its loudest value (so that
//      digital silence does not weigh more than the word), and each band's mean over the
//      template is subtracted (so that loudness and microphone colour do not count).
//   2. The frame distance is the Euclidean distance of two such 16-value frames.
//   3. Dynamic time warping finds the path through both templates with the least sum of frame
//      distances, a diagonal step counting twice, a step in one template only once; the sum is
//      divided by the frame counts added together: the mean frame distance along the path.
//   4. The distance is DISTANCE_SCALE times that mean. A template more than MAX_LENGTH_RATIO
//      times as long as the other is no match at all (infinite distance).
// The scale puts the default threshold of 15 between the two groups seen on our speech: the
// same word of the same speaker at another speed or pitch lands at about 4 to 10, another
// command at 10 or more (a near one, "lights on" against "lights off") and a word that is none
// of the commands at 24 or more.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace voicematch {

constexpr double DISTANCE_SCALE = 3.5;
constexpr double MAX_LENGTH_RATIO = 2.0;
constexpr double FLOOR_RANGE = 10.0;
constexpr double NO_MATCH = std::numeric_limits<double>::infinity();

// Frames of FEATURE_BANDS values each, made ready for matching (steps 1 above).
struct TPrepared
{
    int frames = 0;
    std::vector<float> values;
};

// AFrames frames of FEATURE_BANDS floats, as a template holds them after its header.
TPrepared Prepare(const float *AValues, int AFrames);
// A whole template (header and frames); false when its header does not describe its bytes or
// its frame length is not FEATURE_BANDS.
bool PrepareTemplate(const uint8_t *ABytes, size_t ASize, TPrepared &AOut);
// Frames stored as little-endian floats (as the templates block of an upload holds them).
TPrepared PrepareBytes(const uint8_t *ABytes, int AFrames);

double Distance(const TPrepared &A, const TPrepared &B);

struct TMatch
{
    int index = -1;             // the nearest template; -1 when none could match
    double distance = NO_MATCH;  // its distance
    bool accepted = false;      // distance <= threshold
};

// The nearest of the templates, accepted when its distance is at most AThreshold.
TMatch Recognise(const TPrepared &AUtterance, const std::vector<TPrepared> &ATemplates, double AThreshold);

} // namespace voicematch
