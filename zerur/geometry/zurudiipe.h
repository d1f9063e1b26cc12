#pragma once
// The IPE frame configuration of the second-generation flows, built from the ICA, PPS and DSX
// stage records, and the fillers that turn ROIDs into the output records: crop-and-scale of
// both generations, residual and IPE fields of view, the grid region, the video IPE stream
// sizes; the fit of a region buffer onto an ICA pass mapping; and the IPE planned as a plain
// scaler for the AI and depth streams.
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudirecords.h"

// Status of a request that does not fit its stream.
constexpr uint32_t NC_LIB_REQUEST_DOES_NOT_FIT = 0x4000100u;

namespace ZurUdi {

// Fills ipeCfg: ICA1 with numPasses passes (Full always), ICA2 as a copy of ICA1 when
// copyToIca2 (its inputs taken from prevMapping when given) or zero, the striping inputs, the
// DSX record when ds is given, and every requested output through PPS_Convert into its ROID.
uint32_t IPE_Config(uint32_t numPasses, ICA_st ica, bool copyToIca2, const VorEzu2IcaPassMapping* prevMapping,
                    PPS_st pps, const DS_st* ds, const VorEzu2IpeParams* request, VorEzu2IpeFrameCfg* ipeCfg,
                    ROID* vidOutd, ROID* dispOutd, ROID* appOutd);
// One ICA pass of ratio 1, 4, 16 or 64.
uint32_t FillVorEzu2IcaMapping(const ICA_st& ica, const PPS_st& pps, float passRatio, VorEzu2IcaMapping* mapping);

// Normalised crop and scale; 0x4000001 when a written region is NaN.
uint32_t FillZurUdiCropAndScale(const ROID& ind, const ROID& outd, ZurUdiCropAndScale* record);
// Pixel crop and scale; both domains must be whole and even.
uint32_t FillVorEzu2CropAndScale(const ROID& ind, const ROID& outd, VorEzu2CropAndScale* record);
// The public sizes of the second-generation video stream set-up. With one pass the full-resolution
// sizes are written and the DC4 and DC16 sizes are 0 x 0 (the stream check accepts one pass).
void FillZurUdiVideoIpeStreamCfg(uint32_t numPasses, const FLOAT2& vsrFov, const FLOAT2& dc4InputSize,
                                 const FLOAT2& mctfFov, VorEzu2StreamCfg* record);
// Residual fields of view; a NaN region is an inactive output.
uint32_t FillZurUdiResidualFovs(const ROID& vidOutd, const ROID& dispOutd, const ROID& appOutd,
                                VorEzu2ResidualFovs* record);
// IPE fields of view (display, video, application: the record's order); a NaN region is zero.
uint32_t FillZeRurIpeFovs(const ROID& dispOutd, const ROID& vidOutd, const ROID& appOutd, ZeRurIpeFovs* record);
// The grid region of a crop: both regions normalised (true division) and sanitised.
uint32_t FillZurUdiGridRoi(const ROID& cropRoid, const ROID& outRoid, ZurUdiGridRoi* record);

// The mapping with its input window replaced by the region buffer mapInRoi and the output margins
// shrunk in proportion; NC_LIB_REQUEST_DOES_NOT_FIT when the aspect ratios differ by more than
// 0.505 %.
uint32_t MapRoiIcaCalcFrame(const VorEzu2IcaMapping* mapping, const ZeRurROI_t* mapInRoi, VorEzu2IcaMapping* out);

// Plans an IPE that produces up to three outputs, each the field of view reduced by an even
// factor scales[i] from the pass of ratio passRatios[i] (output i used when both are non-zero),
// through one ICA pass and the PPS without upscaling. outd (three, may be null) receives each
// output's field of view in its image, the NaN ROID for an unused one.
uint32_t IPE_Scale(const ROID& ipeInd, const ROID& fullFovd, const float* scales, const uint32_t* passRatios,
                   bool transposed, VorEzu2IpeFrameCfg* ipeCfg, ROID* outd);

}  // namespace ZurUdi
