/*
 * Writes the per-frame records as CSV, one header line and then one row per frame in the order
 * given. Angles are converted from radians to degrees on output. The header and the row formats
 * are separate strings, so a column added to one must be added to the other at the same position.
 */
#include "sim/demo/csvreport.h"

namespace zubdemo {

namespace {

// `f.result` is dereferenced unchecked, so each record must carry one.
void WriteCsvRow(FILE* csv, const FrameRecord& f, double focal) {
    const zubsim::RequestResult& r = *f.result;
    std::fprintf(csv, "%llu,%d,%d,%d,%u", static_cast<unsigned long long>(r.requestId), r.complete ? 1 : 0,
                 r.endOfStream ? 1 : 0, r.published ? 1 : 0, r.confidence);
    for (float m : r.perspective) std::fprintf(csv, ",%.7g", static_cast<double>(m));
    double rx = 0, ry = 0;
    const zubsim::Orientation residual = Residual(f);
    // The residual's x and y are written as pixel shifts at this focal length, while its roll
    // stays an angle.
    ImageShift(residual, focal, &rx, &ry);
    std::fprintf(csv,
                 ",%llu,%llu,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f,%.4f,%u,%u\n",
                 static_cast<unsigned long long>(f.sofNs), static_cast<unsigned long long>(f.midNs),
                 f.truth.x * kRadToDeg, f.truth.y * kRadToDeg, f.truth.z * kRadToDeg, f.intended.x * kRadToDeg,
                 f.intended.y * kRadToDeg, f.intended.z * kRadToDeg, f.dx, f.dy, f.correction.x * kRadToDeg,
                 f.correction.y * kRadToDeg, f.correction.z * kRadToDeg, rx, ry, residual.z * kRadToDeg, f.marginUse,
                 f.lensRows, f.lensColumns);
}

}  // namespace

void WriteCsvHeader(FILE* csv) {
    // Nine matrix columns, m0 to m8, are named here, and the row loop must print as many.
    std::fprintf(csv,
                 "request,complete,end_of_stream,published,confidence,m0,m1,m2,m3,m4,m5,m6,m7,m8,"
                 "sof_ns,mid_exposure_ns,true_x_deg,true_y_deg,true_z_deg,"
                 "intended_x_deg,intended_y_deg,intended_z_deg,"
                 "correction_dx_px,correction_dy_px,correction_x_deg,correction_y_deg,correction_z_deg,"
                 "residual_x_px,residual_y_px,residual_roll_deg,margin_use,"
                 "distortion_grid_rows,distortion_grid_columns\n");
}

void WriteCsvRows(FILE* csv, const std::vector<FrameRecord>& frames, double focal) {
    for (const FrameRecord& f : frames) WriteCsvRow(csv, f, focal);
}

}  // namespace zubdemo
