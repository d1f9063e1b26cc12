#pragma once
// The crops of a single-frame MFHDR exposure (the snapshot plans of generations 680 and 780)
// against the sensor image they are cut from, and a survey of such plans over zoom windows aimed
// at the sensor's edges.
//
// The final stage of a snapshot plan warps the sensor image into a sensor-size window (the IPE
// main input) placed at a sub-pixel shift in the scaled sensor image; its crops (the temporal
// filter's, the PPS outputs' and the DSX input) are windows of that main input. Its DC4 pass
// shows where the sensor image lies in the main input (its output region, a quarter of the
// size), so a plan can be checked from the record alone: every crop must lie within that region.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/zerur/probekit.h"
#include "zerur/geometry/zurudirecords.h"

namespace zubtest {

// How far a snapshot crop may reach past the sensor image seen from the main input: the 1/16
// snap of the DC4 region (0.00101 there) and the normalisation of the crops.
constexpr float kSnapshotCropTolerance = 0.01f;

// Where a snapshot stage's crops stand against the sensor image, in main-input pixels.
struct SnapshotCropReach {
    bool known = false;       // the stage has a DC4 pass to tell where the image lies
    float cropPast = 0.0f;    // how far the farthest crop passes the image (<= 0: inside)
    float windowPast = 0.0f;  // how far the main input itself passes the image's far edge
};
SnapshotCropReach MeasureSnapshotCrops(const VorEzu2IpeFrameCfg& stage);

// The check of the geometry probe: a crop past the sensor image beyond the tolerance is a finding.
void CheckSnapshotCrops(ProbeReport& report, const std::string& what, const VorEzu2IpeFrameCfg& stage);

// A survey of snapshot plans over generated requests.
enum class SnapshotPlanner { Still780, Still680 };
enum class SnapshotWindows {
    EdgeTargeted,  // zoom windows at or within a pixel or two of the sensor's edges
    Random,        // zoom windows anywhere in the sensor
};
struct SnapshotSurvey {
    uint32_t plans = 0u;
    uint32_t accepted = 0u;
    uint32_t cropsPast = 0u;         // accepted plans with a crop past the sensor image
    uint32_t windowsPastOnly = 0u;   // accepted plans whose main input passes the image, crops inside
    float worstPast = 0.0f;          // the farthest a crop passed the image
    std::vector<std::string> examples;  // the first requests with a crop past the image
    std::vector<std::string> refused;   // the first 64 requests refused
};
// `count` requests from `seed`; the same arguments give the same requests.
SnapshotSurvey SurveySnapshotCrops(SnapshotPlanner planner, SnapshotWindows windows, uint32_t count, uint32_t seed);

}  // namespace zubtest
