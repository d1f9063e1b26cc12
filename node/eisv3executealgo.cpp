// One run of the stabilisation algorithm for one request and one exposure: gathers timing,
// samples, crops, zoom, focus, FOVC, alignment, DIS motion vectors and face results, then runs
// distortion correction and stabilisation. Each step is a function of its own; ExecuteAlgo
// calls them in order.
#include <cinttypes>
#include <cstring>

#include "node/eisv3bytes.h"
#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

// SelectRunTags ORs both lens tags with the run's input marker before they are looked up.
constexpr uint32_t kLensFocalLengthTag = 0x00080002;
constexpr uint32_t kLensFocusDistanceTag = 0x00080003;
// Byte offsets into the stream crop record. The residual rectangle is the later one, so a read
// that reaches its end (48 plus the rectangle's size) covers the applied one as well.
constexpr size_t kStreamCropAppliedOffset = 16;
constexpr size_t kStreamCropResidualOffset = 48;
// Layout of the iFOVC record in bytes: the count sits at 8 and the entries start at 16, 16 bytes
// apart. Entry 2 thus begins at 16 + 2 * 16 = 48, with its factor at 56 and its focus position at
// 60.
constexpr uint32_t kIFOVCCountOffset = 8;
constexpr uint32_t kIFOVCEntriesOffset = 16;
constexpr uint32_t kIFOVCEntrySize = 16;
// The FOVC frame control record: the compensation factor.
constexpr size_t kFOVCFactorOffset = 4;
// An iFOVC entry: timestamp, factor, focus position.
constexpr size_t kIFOVCEntryTimestampOffset = 0;
constexpr size_t kIFOVCEntryFactorOffset = 8;
constexpr size_t kIFOVCEntryFocusOffset = 12;
// The DIS motion-vector stats header: image size, 3 x 3 alignment matrix, its confidence and
// centre type, the size of the vectors that follow the header.
constexpr size_t kDISWidthOffset = 0;
constexpr size_t kDISHeightOffset = 4;
// Nine 4-byte floats fill bytes 8 to 43, which is why the confidence follows at 44. A change to
// one offset here shifts the ones after it.
constexpr size_t kDISMatrixOffset = 8;
constexpr size_t kDISConfidenceOffset = 44;
constexpr size_t kDISCenterTypeOffset = 48;
constexpr size_t kDISBufferSizeOffset = 52;
// The motion vectors start right after the 4-byte size field at 52, so the header length is also
// their offset.
constexpr uint32_t kDISHeaderSize = 56;
constexpr uint32_t kMatrixElements = 9;  // 3 x 3
// The grid-meta block that goes with the ready-made distortion grid: the last gyroscope
// timestamp and the footer's first grid point.
constexpr size_t kGridMetaLastGyroTsOffset = 112;
constexpr size_t kGridMetaFooterGrid0XOffset = 244;
constexpr size_t kGridMetaFooterGrid0YOffset = 248;
// The operation mode in which the stabilisation grid carries the distortion correction too.
constexpr uint32_t kOperationModeSingleGrid = 2;
// The ICA grid's corner extrapolation: four corners, or extra points along the perimeter.
constexpr uint32_t kICACornersFour = 1;
constexpr uint32_t kICACornersAlongPerimeter = 2;

#define LOG_EIS_UNKNOWN_WARN(...) EISV3_LOG(EisLog::Warning, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)

using EisBytes::F32At;
using EisBytes::U32At;
using EisBytes::U64At;

double D(float v) { return static_cast<double>(v); }

// A crop of the window conversion: the rectangle when there is one, else the full size.
eis_crop_s CropOf(uint32_t fullWidth, uint32_t fullHeight, const ZUBRectangle* rectangle) {
    eis_crop_s crop = {};
    crop.fullWidth = fullWidth;
    crop.fullHeight = fullHeight;
    if (rectangle != nullptr) {
        crop.left = static_cast<int32_t>(rectangle->left);
        crop.top = static_cast<int32_t>(rectangle->top);
        crop.width = static_cast<int32_t>(rectangle->width);
        crop.height = static_cast<int32_t>(rectangle->height);
    } else {
        // Left and top keep the zeros of the initialiser: a 4000 x 3000 area without a rectangle
        // becomes a window at 0, 0 of 4000 x 3000.
        crop.width = static_cast<int32_t>(fullWidth);
        crop.height = static_cast<int32_t>(fullHeight);
    }
    return crop;
}

}  // namespace

// The state of one ExecuteAlgo call, which lives on its stack and is passed by reference from step
// to step. It owns nothing: the large arrays and the algorithm's inputs are in the node's run
// buffers, which the next run reuses.
struct EISV3AlgoRun {
    uint64_t requestId;
    uint32_t cameraIndex;
    uint32_t exposureIndex;
    uint32_t exposureType;
    // RunMeta puts this id into each of its lookups.
    uint32_t cameraId;    // kZubAnyCamera unless cameras are linked
    uint32_t anchorPort;  // node port of the anchor exposure
    uint32_t marker;      // input marker of the request's tags
    // May differ from requestId; 0 makes ReadFaceResults look nothing up.
    uint64_t faceRequest; // request whose face results are read
    uint32_t focalTag;
    uint32_t focusTag;
    uint32_t residualTag;
    uint32_t appliedTag;
    ZUBRectangle residual;
    ZUBRectangle applied;
    // While a flag is false its rectangle is not used: CropOf takes the full size instead, and
    // UpdateRunZoomWindow leaves the residual alone.
    bool haveResidual;
    bool haveApplied;
    // Distortion correction or stabilisation failed or was missing, or the grid conversion
    // failed: the run fails even when the algorithm's final code is success.
    bool marked;
    EISV3RunBuffers* buffers;
    // Points into the node's per-camera data, so what a step writes through it, such as the focal
    // length, outlives the run.
    ZubEISSensorData* camera;
};

// The first failing step's code is kept in `failure`, and the gathering steps after it are skipped
// by their guards. The algorithm itself runs only when the gathering succeeded; its own errors are
// then judged by AlgoRunOutcome from the final code and run.marked.
uint32_t ZubEISV3Node::ExecuteAlgo(uint64_t requestId, void* pOutputs, uint32_t cameraIndex, uint32_t exposureIndex) {
    EISV3AlgoOutputs* outputs = static_cast<EISV3AlgoOutputs*>(pOutputs);
    // The later steps index the per-camera data and the algorithm handles with these two values
    // without checking them again, so the bounds must be settled here.
    if (outputs == nullptr || m_run.m_pBuffers == nullptr || cameraIndex >= kEISV3MaxLinkedCameras ||
        exposureIndex >= kEISV3MaxExposures) {
        return kZubFailed;
    }
    EISV3AlgoRun run = {};
    run.requestId = requestId;
    run.cameraIndex = cameraIndex;
    run.exposureIndex = exposureIndex;
    // StartAlgoRun must come first: it sets run.buffers and run.camera, which the other steps
    // dereference, and clears the inputs they write into. SelectRunTags must come before
    // ReadFocalLength and the crop reads, which use its tags.
    StartAlgoRun(run);
    AlignHDRExposures(run);
    SelectRunTags(run);
    ReadFocalLength(run);

    // Without the stream's crop data nothing else is gathered: the run goes to the window
    // crops, which it logs, and fails.
    uint32_t failure = ReadCropRectangles(run);
    if (failure == kZubSuccess) {
        failure = ReadTimingAndGyro(run);
        // Field-of-view compensation only when the timing and the gyroscope samples are there.
        if (failure == kZubSuccess && m_properties.m_FOVCEnabled == 1) ReadFieldOfViewCompensation(run);
        // Runs after a timing failure too. It has to come before ipeZoom is built below, because
        // it changes the residual rectangle in place and ipeZoom copies it.
        UpdateRunZoomWindow(run);
    }

    // Crop records of the window conversion.
    const ZubEISSensorData& camera = *run.camera;
    LOG_EIS_VERBOSE("%s sensorIndex:%d inputSize:%u x %u stablize Margins:%u x %u", Identifier(), cameraIndex,
                    camera.inputSize.width, camera.inputSize.height, m_stream.m_stabilizationMargins[0],
                    m_stream.m_stabilizationMargins[1]);
    const eis_crop_s ifeCrop = CropOf(camera.sensorDimension.width, camera.sensorDimension.height,
                                      run.haveApplied ? &run.applied : nullptr);
    // Guards the unsigned subtractions below, which would wrap to huge sizes. An input 2304 wide
    // with a margin of 384 gives 1920; with a margin of 2304 or more the margins are ignored on
    // both axes, even if the other one fits.
    const bool marginsFit = m_stream.m_stabilizationMargins[0] < camera.inputSize.width &&
                            m_stream.m_stabilizationMargins[1] < camera.inputSize.height;
    const eis_crop_s ipeZoom =
        CropOf(marginsFit ? camera.inputSize.width - m_stream.m_stabilizationMargins[0] : camera.inputSize.width,
               marginsFit ? camera.inputSize.height - m_stream.m_stabilizationMargins[1] : camera.inputSize.height,
               run.haveResidual ? &run.residual : nullptr);

    // The window conversion reads both crops, so it waits until the rectangles are final. From
    // here on each step runs only if those before it succeeded.
    if (failure == kZubSuccess) failure = ConvertWindowRegions(run, ifeCrop, ipeZoom);
    if (failure == kZubSuccess) failure = ReadFocusAndSamples(run);
    if (failure == kZubSuccess && m_cameras.m_numLinkedCameras > 1) ReadSpatialAlignment(run);
    if (failure == kZubSuccess) failure = ReadStabilizeFrameTimes(run);
    if (failure == kZubSuccess && m_settings.m_disDisabled == 0) failure = ReadDISMotionVectors(run);
    if (failure == kZubSuccess) ReadFaceResults(run);
    // The ready-made distortion grid is read whatever failed before.
    ApplyReadyDistortionGrid(run);
    // This return comes after the ready-made grid, so a failed run can still have refreshed the
    // node's default grid and its meta block.
    if (failure != kZubSuccess) return failure;

    is_output_distortion_correction_s* pDistOut = outputs->distortion;
    // Stabilisation is run even when distortion correction failed. The failure is not lost:
    // run.marked remembers it, and distResult is passed on for the case where no stabilisation can
    // run.
    const int distResult = RunDistortionCorrection(run, pDistOut);
    const int code = RunStabilization(run, pDistOut, outputs->stabilize, distResult);
    return AlgoRunOutcome(run, code, pDistOut);
}

// Looks a value up for this run's camera. The request id is a parameter of its own because face
// results may be read from another request than run.requestId.
const void* ZubEISV3Node::RunMeta(const EISV3AlgoRun& run, uint64_t requestId, uint32_t tagId, size_t size) {
    return FrameworkValue({requestId, tagId, 2, run.cameraId}, size);
}

void ZubEISV3Node::StartAlgoRun(EISV3AlgoRun& run) {
    EISV3RunBuffers& rb = *m_run.m_pBuffers;
    run.buffers = &rb;
    // The buffers still hold the previous run's data. Clearing the two inputs turns their optional
    // pointers (spatial alignment, DIS vectors, faces, ready-made grid) back to null, so a step
    // that finds nothing can simply return and the algorithm sees no stale input.
    std::memset(&rb.distortionInput, 0, sizeof rb.distortionInput);
    std::memset(&rb.stabilizeInput, 0, sizeof rb.stabilizeInput);
    std::memset(&rb.intervals, 0, sizeof rb.intervals);
    std::memset(&rb.alignmentWarp, 0, sizeof rb.alignmentWarp);
    std::memset(rb.alignmentMatrices, 0, sizeof rb.alignmentMatrices);
    // The memset above wiped these pointers as well, so they are attached again after it. The
    // alignment grid and corner arrays themselves are not cleared.
    rb.alignmentWarp.matrices.perspMatrices = rb.alignmentMatrices;
    rb.alignmentWarp.grid.grid = rb.alignmentGrid;
    rb.alignmentWarp.grid.gridExtrapolate = rb.alignmentCorners;

    // Exposure and camera.
    run.camera = &m_cameras.m_perCameraData[run.cameraIndex];
    run.exposureType = Index2ExposureType(run.exposureIndex);
    // With a single camera the lookups are not tied to a camera id; with linked ones each run
    // reads its own camera's values.
    run.cameraId = m_cameras.m_numLinkedCameras > 1 ? run.camera->CameraId() : kZubAnyCamera;
    run.anchorPort =
        TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(m_algoInstances.m_anchorExposureType));
}

void ZubEISV3Node::SelectRunTags(EISV3AlgoRun& run) {
    run.marker = InputMarker();
    // When both sides share a request pool, the request to read faces from is chosen by
    // GetRequestIdToReadFDData; otherwise it is this request.
    run.faceRequest = SameRequestPool() ? GetRequestIdToReadFDData(run.requestId) : run.requestId;
    run.focalTag = kLensFocalLengthTag | run.marker;
    run.focusTag = kLensFocusDistanceTag | run.marker;
    // The two tags name records of different form: ReadCropRectangles copies the linked-camera one
    // as a plain rectangle, but passes the single-camera one through GetCropRectfromCropInfo. Tag
    // and decoding have to change together. The linked-camera tag takes no marker.
    run.residualTag = m_cameras.m_numLinkedCameras > 1 ? g_vendorTagId[ZubNodeResidualCropTagIndex]
                                             : (g_vendorTagId[IFEResidualCropTagIndex] | run.marker);
    run.appliedTag = g_vendorTagId[IFEAppliedCropTagIndex] | run.marker;
}

void ZubEISV3Node::AlignHDRExposures(EISV3AlgoRun& run) {
    const uint64_t requestId = run.requestId;
    const uint32_t hdrMode = ZubEISUtils::GetHDRFeatureMode(m_identity.m_hSession, &g_ZubNodeInterface, requestId,
                                                            g_vendorTagId[HDRFeatureModeTagIndex], &m_shortValues);
    // The exposure count is looked up only for virtual upscale in multi-frame HDR mode. With a
    // count of 1 there is nothing to align, and the alignment input stays null from StartAlgoRun.
    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale && hdrMode == kEISV3HDRFeatureModeMultiFrame &&
        ZubEISUtils::GetHDRFeatureNumberOfExpFrames(m_identity.m_hSession, &g_ZubNodeInterface, requestId,
                                                    g_vendorTagId[NumberOfExpFramesTagIndex], &m_shortValues) > 1) {
        is_input_distortion_correction_s& distIn = run.buffers->distortionInput;
        if (getPreEISAlignmentTransform(requestId, run.buffers->alignmentWarp, distIn) != 0) {
            LOG_EIS_UNKNOWN_WARN("%s getPreEISAlignmentTransform Failed", Identifier());
            // Whatever the failed call may have put here must not reach the distortion run. The
            // failure costs the run only its alignment: nothing is returned and the run goes on.
            distIn.pre_eis_transform_margins_reduction = nullptr;
        }
    }
}

void ZubEISV3Node::ReadFocalLength(EISV3AlgoRun& run) {
    is_input_distortion_correction_s& distIn = run.buffers->distortionInput;
    is_input_stabilize_s& stabIn = run.buffers->stabilizeInput;
    ZubEISSensorData& camera = *run.camera;
    const void* pFocal = RunMeta(run, run.requestId, run.focalTag, sizeof(float));
    if (pFocal != nullptr) {
        // The value is stored in the camera, not just in the run: a later request without the tag
        // then falls back to the last focal length read for that camera.
        camera.focalLength = F32At(pFocal, 0);
        LOG_EIS_INFO("%s focal length %f", Identifier(), D(camera.focalLength));
    } else {
        LOG_EIS_INFO("%s can not get focal length", Identifier());
    }
    distIn.focal_length = camera.focalLength;

    // Frame ids, sensor index, video buffer.
    const uint32_t hasVideo = IsPreviewOnlyPCR(run.requestId) == 0 ? 1 : 0;
    // Both inputs must name the same frame, sensor and video state, since they go to the same
    // algorithm handle one after the other. The id is cut to 32 bits: request 4294967297 becomes
    // frame 1.
    distIn.frame_id = stabIn.frame_id = static_cast<uint32_t>(run.requestId);
    distIn.sensor_index = stabIn.sensor_index = run.cameraIndex;
    distIn.has_video_buffer = stabIn.has_video_buffer = hasVideo;
}

uint32_t ZubEISV3Node::ReadCropRectangles(EISV3AlgoRun& run) {
    const uint64_t requestId = run.requestId;
    ZUBRectangle& residual = run.residual;
    ZUBRectangle& applied = run.applied;
    // With stream cropping both rectangles come from one record of the anchor exposure's port, so
    // they are there together or the run fails. Otherwise they are two separate records, each of
    // which may be missing.
    if (m_features.m_streamCropEnabled == 1) {
        const void* pCrop =
            FrameworkValue({requestId, g_vendorTagId[StreamCropInfoTagIndex], 2, kZubAnyCamera, run.anchorPort},
                           kStreamCropResidualOffset + sizeof residual);
        if (pCrop == nullptr) {
            LOG_EIS_ERROR("Unable to read input port crop data");
            return kZubFailed;
        }
        std::memcpy(&applied, static_cast<const uint8_t*>(pCrop) + kStreamCropAppliedOffset, sizeof applied);
        std::memcpy(&residual, static_cast<const uint8_t*>(pCrop) + kStreamCropResidualOffset, sizeof residual);
        run.haveApplied = run.haveResidual = true;
        return kZubSuccess;
    }
    const bool oneCamera = m_cameras.m_numLinkedCameras == 1;
    const void* pResidual = RunMeta(run, requestId, run.residualTag, oneCamera ? kIFECropInfoSize : sizeof residual);
    if (pResidual == nullptr) {
        // Not an error for the run: haveResidual stays false, and the zoom window becomes the
        // input size less the stabilisation margins.
        LOG_EIS_ERROR("%s Get Residual Crop Size: NULL", Identifier());
    } else if (oneCamera) {
        // Taken before the call below, so the residual is judged by the path type that held when
        // its record was read. The applied crop is judged by the member's value after its own
        // call.
        const uint32_t before = m_properties.m_inputPortPathType;
        GetCropRectfromCropInfo(pResidual, &residual);
        // The rectangle counts only when the path type is a known one; otherwise it is treated as
        // if it were missing.
        run.haveResidual = before < MaxEISV3PathType;
    } else {
        std::memcpy(&residual, pResidual, sizeof residual);
        run.haveResidual = true;
    }
    const void* pApplied = RunMeta(run, requestId, run.appliedTag, kIFECropInfoSize);
    if (pApplied == nullptr) {
        LOG_EIS_ERROR("%s Get Applied Crop Size: NULL", Identifier());
    } else {
        GetCropRectfromCropInfo(pApplied, &applied);
        run.haveApplied = m_properties.m_inputPortPathType < MaxEISV3PathType;
        LOG_EIS_VERBOSE("%s Applied Crop info %d, %d, %d, %d", Identifier(), applied.left, applied.top,
                        applied.width, applied.height);
    }
    return kZubSuccess;
}

uint32_t ZubEISV3Node::ReadTimingAndGyro(EISV3AlgoRun& run) {
    EISV3RunBuffers& rb = *run.buffers;
    is_input_distortion_correction_s& distIn = rb.distortionInput;
    // Must succeed before the gyroscope read: it fills the intervals, and the gyroscope one says
    // which samples FillGyroData is to fetch.
    const uint32_t result =
        GetTimeInterval(run.requestId, run.cameraIndex, &rb.intervals, &distIn.frame_times, run.exposureIndex);
    if (result != kZubSuccess) {
        LOG_EIS_ERROR("%s Cannot get Gyro Data. Not executing EISv3 algo for %" PRIu64, Identifier(), run.requestId);
        return result;
    }
    // Attaches this run's sample array with a count of zero before the fill.
    // ReadFieldOfViewCompensation later reads that count to decide whether a first sample exists.
    distIn.gyro = {rb.gyro, 0, 0};
    return FillGyroData(run.requestId, &distIn.gyro, &rb.intervals.gyro);
}

// Two exclusive ways: one factor per frame, kept in the node as m_fovcFactor, or a list of timed
// entries handed to the algorithm as samples. Missing data is not a failure in either.
void ZubEISV3Node::ReadFieldOfViewCompensation(EISV3AlgoRun& run) {
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    is_input_distortion_correction_s& distIn = rb.distortionInput;
    if (m_settings.m_iFOVCEnabled != 1) {
        const void* pMeta = RunMeta(run, requestId, g_vendorTagId[FOVCFrameControlTagIndex] | run.marker,
                                    kFOVCFactorOffset + sizeof(float));
        // A zero, negative or NaN factor fails this comparison, and m_fovcFactor then keeps the
        // value of an earlier request.
        if (pMeta != nullptr && F32At(pMeta, kFOVCFactorOffset) > 0.0f) {
            m_fovcFactor = F32At(pMeta, kFOVCFactorOffset);
            LOG_EIS_VERBOSE("%s Req  %" PRIu64 " fovcFactor %f", Identifier(), requestId, D(m_fovcFactor));
        }
        return;
    }
    const EisValueAt at = {requestId, g_vendorTagId[IFOVCFrameControlTagIndex] | run.marker, 2, run.cameraId};
    uint64_t bytes = 0;
    // Read in two stages, as the record's length depends on its count: first the 16 bytes up to
    // the entries, then a check that the value holds them too.
    const void* pMeta = FrameworkValue(at, kIFOVCEntriesOffset, &bytes);
    if (pMeta == nullptr) return;
    uint32_t count = U32At(pMeta, kIFOVCCountOffset);
    // The sample array holds 512 entries: further entries are dropped.
    if (count > kEisMaxSamples) {
        LOG_EIS_ERROR("%s requestID %" PRIu64 " iFOVC entries %u exceed %u, dropped", Identifier(), requestId, count,
                      kEisMaxSamples);
        // Reduced before the length check, so a record claiming 600 entries is only required to
        // hold 16 + 512 * 16 = 8208 bytes, and the loop stays inside the sample array.
        count = kEisMaxSamples;
    }
    if (!FrameworkValueHolds(at, bytes, kIFOVCEntriesOffset + static_cast<size_t>(count) * kIFOVCEntrySize)) return;
    // Set only after the length check: a record too short for its count leaves this descriptor
    // empty, as StartAlgoRun cleared it.
    distIn.fovc = {rb.fovc, count, 0};
    for (uint32_t j = 0; j < count; ++j) {
        const size_t at = kIFOVCEntriesOffset + static_cast<size_t>(j) * kIFOVCEntrySize;
        sample_data_s& s = rb.fovc[j];
        std::memset(&s, 0, sizeof s);
        s.ts = U64At(pMeta, at + kIFOVCEntryTimestampOffset);
        // The order is swapped on purpose: the record has the factor before the focus position,
        // the sample has the focus position in data[0] and the factor in data[1].
        s.data[1] = F32At(pMeta, at + kIFOVCEntryFactorOffset);
        s.data[0] = F32At(pMeta, at + kIFOVCEntryFocusOffset);
        LOG_EIS_VERBOSE("%s requestID %" PRIu64 " iFOVC %d/%d ts %" PRIu64 " focusPosition %f factor %f",
                        Identifier(), requestId, j + 1, count, s.ts, s.data[0], s.data[1]);
    }
    // A record that is there but has no entries yields one sample with factor 1.0 and focus
    // position 0, stamped with the first gyroscope sample's time, or 0 if there is none. A record
    // that is absent has returned above and yields no sample.
    if (count == 0) {
        sample_data_s& s = rb.fovc[0];
        std::memset(&s, 0, sizeof s);
        s.data[0] = 0.0;
        s.data[1] = 1.0;
        if (distIn.gyro.num_elements != 0) s.ts = rb.gyro[0].ts;
        distIn.fovc.num_elements = 1;
    }
}

void ZubEISV3Node::UpdateRunZoomWindow(EISV3AlgoRun& run) {
    // Without a residual rectangle there is nothing to update, and the zeroed one must not be
    // taken for a window.
    if (!run.haveResidual) return;
    ZUBRectangle& residual = run.residual;
    LOG_EIS_VERBOSE("%s Before update residual Crop info %d, %d, %d, %d", Identifier(), residual.left, residual.top,
                    residual.width, residual.height);
    UpdateZoomWindow(&residual, run.cameraIndex, run.requestId);
    LOG_EIS_VERBOSE("%s After update residual Crop info %d, %d, %d, %d", Identifier(), residual.left, residual.top,
                    residual.width, residual.height);
}

uint32_t ZubEISV3Node::ConvertWindowRegions(EISV3AlgoRun& run, const eis_crop_s& ifeCrop, const eis_crop_s& ipeZoom) {
    const uint64_t requestId = run.requestId;
    const uint32_t cameraIndex = run.cameraIndex;
    const ZubEISSensorData& camera = *run.camera;
    is_input_distortion_correction_s& distIn = run.buffers->distortionInput;
    if (m_features.m_inSensorZoomEnabled == 1) GetInSensorZoomTags(requestId, run.cameraId, cameraIndex);

    // Set before the conversion, which is given its address.
    distIn.image_sensor_crop = GetSensorAppliedCrop(cameraIndex);
    // A library without this function counts as a failed conversion (the 1 below), so the run
    // stops here rather than go on with unset windows.
    const int windows =
        m_algoLib.m_eisUtilsConvertToWindowRegionsDeployment != nullptr
            ? m_algoLib.m_eisUtilsConvertToWindowRegionsDeployment(
                  &ifeCrop, &ipeZoom, camera.inputSize.width, camera.inputSize.height, GetDeploymentType(),
                  &distIn.image_sensor_crop, m_stream.m_stabilizationCropRatioX[cameraIndex],
                  m_stream.m_stabilizationCropRatioY[cameraIndex])
            : 1;
    if (windows != 0) {
        LOG_EIS_ERROR("%s eis_utility_convert_to_window_regions failed", Identifier());
        return kZubFailed;
    }
    // Kept per exposure type in the order sensor crop, vIN, vOUT, output field of view. The log
    // below prints the sensor crop last, hence d for index 0.
    WindowRegionF_s* regions = m_windowRegions[run.exposureType];
    regions[0] = distIn.image_sensor_crop;
    regions[1] = distIn.eis_pre_crop_vIN;
    regions[2] = distIn.eis_pre_crop_vOUT;
    regions[3] = distIn.output_crop_fov;
    const WindowRegionF_s& a = regions[1];
    const WindowRegionF_s& b = regions[2];
    const WindowRegionF_s& c = regions[3];
    const WindowRegionF_s& d = regions[0];
    LOG_EIS_VERBOSE(
        "%s Req %" PRIu64 " IFE crop [%d %d, %d %d %d %d], IPE zoom [%d %d, %d %d %d %d], window_Region: "
        "eis_pre_crop_vIN [%f %f, %f %f %f %f], eis_pre_crop_vOUT [%f %f, %f %f %f %f], output_crop_fov [%f "
        "%f, %f %f %f %f] image_sensor_crop [%f %f, %f %f %f %f]",
        Identifier(), requestId, ifeCrop.fullWidth, ifeCrop.fullHeight, ifeCrop.left, ifeCrop.top, ifeCrop.width,
        ifeCrop.height, ipeZoom.fullWidth, ipeZoom.fullHeight, ipeZoom.left, ipeZoom.top, ipeZoom.width,
        ipeZoom.height, D(a.fullWidth), D(a.fullHeight), D(a.windowLeft), D(a.windowTop), D(a.windowWidth),
        D(a.windowHeight), D(b.fullWidth), D(b.fullHeight), D(b.windowLeft), D(b.windowTop), D(b.windowWidth),
        D(b.windowHeight), D(c.fullWidth), D(c.fullHeight), D(c.windowLeft), D(c.windowTop), D(c.windowWidth),
        D(c.windowHeight), D(d.fullWidth), D(d.fullHeight), D(d.windowLeft), D(d.windowTop), D(d.windowWidth),
        D(d.windowHeight));
    // Published as soon as the windows are known; a later failure of the run does not take it
    // back.
    PublishEISOutputCropFOV(requestId, &distIn.output_crop_fov);
    return kZubSuccess;
}

uint32_t ZubEISV3Node::ReadFocusAndSamples(EISV3AlgoRun& run) {
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    is_input_distortion_correction_s& distIn = rb.distortionInput;
    is_time_intervals_s& intervals = rb.intervals;
    const void* pFocus = RunMeta(run, requestId, run.focusTag, sizeof(float));
    // Unlike the focal length, a missing focus distance has no fallback: it stays at the 0 that
    // StartAlgoRun left.
    if (pFocus != nullptr) {
        distIn.focus_distance = F32At(pFocus, 0);
        LOG_EIS_VERBOSE("%s Lens Focus distance %f", Identifier(), D(distIn.focus_distance));
    }

    // Further samples, stopping at the first failure.
    uint32_t failure = kZubSuccess;
    // Each sensor is read only when it is not switched off and its service is available. One that
    // is skipped leaves an empty descriptor and no failure, whereas a read that fails ends the
    // chain and the run. Only the OIS service is tracked per camera.
    if (m_settings.m_oisDisabled == 0 && m_motion.m_oisNCSServiceAvailable[run.cameraIndex] == 1) {
        distIn.ois = {rb.ois, 0, 0};
        failure = FillOisData(requestId, &distIn.ois, &intervals.ois, run.cameraIndex);
    }
    if (failure == kZubSuccess && m_settings.m_accelDisabled == 0 && m_motion.m_accelNCSServiceAvailable == 1) {
        distIn.acc = {rb.accel, 0, 0};
        failure = FillAccelData(requestId, &distIn.acc, &intervals.acc);
    }
    if (failure == kZubSuccess && m_settings.m_magDisabled == 0 && m_motion.m_magNCSServiceAvailable == 1) {
        distIn.mag = {rb.mag, 0, 0};
        // Magnetometer samples, like the gravity ones below, are fetched over the gyroscope's
        // interval; OIS and accelerometer have their own.
        failure = FillMagData(requestId, &distIn.mag, &intervals.gyro);
    }
    if (failure == kZubSuccess && m_settings.m_gravityDisabled == 0 && m_motion.m_gravityNCSServiceAvailable == 1) {
        distIn.gravity = {rb.gravity, 0, 0};
        failure = FillGravityData(requestId, &distIn.gravity, &intervals.gyro);
    }
    return failure;
}

void ZubEISV3Node::ReadSpatialAlignment(EISV3AlgoRun& run) {
    EISV3RunBuffers& rb = *run.buffers;
    const IPEICAPerspectiveTransform* pSat = static_cast<const IPEICAPerspectiveTransform*>(FrameworkValue(
        {run.requestId, g_vendorTagId[ICAInPerspectiveTransformInputTagIndex], 2, kZubAnyCamera, run.anchorPort},
        sizeof(IPEICAPerspectiveTransform)));
    // Alignment between cameras is optional: the run continues with a null spatial_alignment.
    if (pSat == nullptr) return;
    ZeRurWarp_t& warp = rb.spatialWarp;
    std::memset(&warp, 0, sizeof warp);
    std::memset(rb.spatialMatrices, 0, sizeof rb.spatialMatrices);
    // The warp and its matrix are kept in the run buffers, not on this stack frame, because
    // stabilizeInput points to them until RunStabilization has used them.
    warp.matrices.perspMatrices = rb.spatialMatrices;
    warp.matrices.enable = pSat->perspectiveTransformEnable != 0;
    warp.matrices.transformDefinedOn = {pSat->transformDefinedOnWidth, pSat->transformDefinedOnHeight};
    warp.matrices.centerType = 0;
    warp.matrices.confidence = pSat->perspectiveConfidence;
    warp.matrices.numRows = pSat->perspectiveGeometryNumRows;
    warp.matrices.numColumns = pSat->perspetiveGeometryNumColumns;
    // Only the first matrix is copied; a record claiming more than the storage holds is
    // reduced to that one matrix.
    if (static_cast<uint64_t>(warp.matrices.numRows) * warp.matrices.numColumns > kEISV3MaxMatrices) {
        // The product above is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and
        // pass the test.
        warp.matrices.numRows = 1;
        warp.matrices.numColumns = 1;
    }
    std::memcpy(rb.spatialMatrices[0].T, pSat->perspectiveTransformArray, sizeof rb.spatialMatrices[0].T);
    // Only the matrix of this warp is filled, so its grid is switched off.
    warp.grid.enable = false;
    warp.direction = 0;
    rb.stabilizeInput.spatial_alignment = &warp;
    const float* t = rb.spatialMatrices[0].T;
    LOG_EIS_VERBOSE("%s SAT Transform matrices %f %f %f %f %f %f %f %f %f", Identifier(), D(t[0]), D(t[1]), D(t[2]),
                    D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]));
}

uint32_t ZubEISV3Node::ReadStabilizeFrameTimes(EISV3AlgoRun& run) {
    // The null argument asks for no sensor intervals, which ReadTimingAndGyro already has. The
    // stabilisation input needs frame times of its own, as that step filled only the distortion
    // input's.
    const uint32_t result = GetTimeInterval(run.requestId, run.cameraIndex, nullptr,
                                            &run.buffers->stabilizeInput.frame_times, run.exposureIndex);
    if (result != kZubSuccess) LOG_EIS_WARN("%s Get frame times failed %d", Identifier(), result);
    return result;
}

uint32_t ZubEISV3Node::ReadDISMotionVectors(EISV3AlgoRun& run) {
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    const EisValueAt at = {requestId, g_vendorTagId[DISMVStatsTagIndex]};
    uint64_t bytes = 0;
    // The header comes first, since it gives the size of what follows. With a buffer size of 1000
    // the value must hold 56 + 1000 = 1056 bytes; a shorter one is treated like a missing one.
    const void* pDis = FrameworkValue(at, kDISHeaderSize, &bytes);
    // The algorithm reads the motion-vector buffer that follows the header.
    if (pDis != nullptr &&
        !FrameworkValueHolds(at, bytes, size_t{kDISHeaderSize} + U32At(pDis, kDISBufferSizeOffset))) {
        pDis = nullptr;
    }
    if (pDis == nullptr) {
        LOG_EIS_WARN("%s couldn't get DIS MV", Identifier());
        // While DIS is enabled its vectors are required, so the run fails without them, unlike the
        // spatial alignment and the faces.
        return kZubFailed;
    }
    dis_motion_vectors_s& dis = rb.disMotionVectors;
    std::memset(&dis, 0, sizeof dis);
    const uint32_t width = U32At(pDis, kDISWidthOffset);
    const uint32_t height = U32At(pDis, kDISHeightOffset);
    // The header's nine floats are copied into a matrix of the run buffers because the input takes
    // a pointer to a matrix object.
    std::memcpy(rb.disMatrix.T, static_cast<const uint8_t*>(pDis) + kDISMatrixOffset, sizeof rb.disMatrix.T);
    dis.alignment_matrix.enable = true;
    dis.alignment_matrix.transformDefinedOn = {width, height};
    dis.alignment_matrix.confidence = U32At(pDis, kDISConfidenceOffset);
    dis.alignment_matrix.centerType = U32At(pDis, kDISCenterTypeOffset);
    dis.alignment_matrix.numRows = 1;
    dis.alignment_matrix.numColumns = 1;
    dis.alignment_matrix.perspMatrices = &rb.disMatrix;
    dis.image_width = width;
    dis.image_height = height;
    dis.buff_size_bytes = U32At(pDis, kDISBufferSizeOffset);
    // Not a copy: the vectors stay in the framework's value, which has to remain valid until the
    // stabilisation call has read them.
    dis.buff = static_cast<const uint8_t*>(pDis) + kDISHeaderSize;
    rb.stabilizeInput.dis_motion_vectors = &dis;
    LOG_EIS_VERBOSE("%s get DIS MV, requestId: %" PRIu64 " cvp_mv_image_width:  %d, cvp_mv_image_height: %d, "
                    "buff_size_bytes: %d, pDisMVStats->buff: %p",
                    Identifier(), requestId, width, height, dis.buff_size_bytes, dis.buff);
    for (uint32_t k = 0; k < kMatrixElements; ++k) {
        LOG_EIS_VERBOSE("%s eis3InputStab.dis_motion_vectors->alignment_matrix.perspMatrices->T[[%d] = %f",
                        Identifier(), k, D(rb.disMatrix.T[k]));
    }
    return kZubSuccess;
}

void ZubEISV3Node::ReadFaceResults(EISV3AlgoRun& run) {
    EISV3RunBuffers& rb = *run.buffers;
    is_input_distortion_correction_s& distIn = rb.distortionInput;
    const ZubEISSensorData& camera = *run.camera;
    const uint64_t faceRequest = run.faceRequest;
    bool haveFaces = false;
    const void* pFd =
        faceRequest != 0 && m_settings.m_fdInEISEnabled == 1
            ? RunMeta(run, faceRequest, g_vendorTagId[OEMFDResultsTagIndex] | run.marker, kEISV3FaceResultsSize)
            : nullptr;
    if (pFd != nullptr) {
        // Copied because the next lines change a field, and the framework's own value must stay as
        // it is for other readers.
        std::memcpy(rb.faceResults, pFd, kEISV3FaceResultsSize);
        // The 64-bit field at byte 8 is raised by one in the copy, and the same raised value goes
        // into fd_frame_field with the contours: a stored 41 becomes 42 in both places.
        const uint64_t field = U64At(rb.faceResults, 8) + 1;
        std::memcpy(rb.faceResults + 8, &field, sizeof field);
        distIn.fd_results = rb.faceResults;
        distIn.fd_ref_width = camera.fullArraySize.width;
        distIn.fd_ref_height = camera.fullArraySize.height;
        distIn.fd_sensor_index = run.cameraIndex;
        distIn.fd_results_size = kEISV3FaceResultsSize;
        haveFaces = true;
        // Contours are looked up only when face results were found, from the same request. They
        // are passed as a pointer to the framework's value, not copied.
        if (m_features.m_fdContourVersion != kEISV3NoFaceContourVersion) {
            const void* pContour = RunMeta(run, faceRequest, g_vendorTagId[OEMFDContourResultsTagIndex] | run.marker,
                                           kEISV3FaceContourSize);
            if (pContour != nullptr) {
                distIn.fd_contour_results = pContour;
                distIn.fd_contour_sensor_index = run.cameraIndex;
                distIn.fd_frame_field = field;
                distIn.fd_contour_size = kEISV3FaceContourSize;
                distIn.fd_contour_ref_width = camera.fullArraySize.width;
                distIn.fd_contour_ref_height = camera.fullArraySize.height;
            }
        }
    }
    // Also logged when detection is enabled but no results were found, or when there was no
    // request to read them from.
    if (!haveFaces) LOG_EIS_VERBOSE("%s Req %" PRIu64 " FD is disabled", Identifier(), faceRequest);
}

void ZubEISV3Node::ApplyReadyDistortionGrid(EISV3AlgoRun& run) {
    // Needs the optimisation setting, a single exposure input, a deployment other than virtual
    // upscale and an allocated default grid; otherwise the algorithm gets no ready-made grid.
    if (m_settings.m_distortionCorrOptimization != 1 || m_stream.m_numMFHDRExposureInputs != 1 ||
        GetDeploymentType() == kEISV3DeploymentVirtualUpscale || m_run.m_pDefaultGrid == nullptr) {
        return;
    }
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    const void* pMeta =
        FrameworkValue({requestId, g_vendorTagId[DistortionCorrectionGridMetaTagIndex]}, EISV3RunState::kGridMetaSize);
    if (pMeta == nullptr) return;
    // Copied into the node's own storage, since the pair below hands its address to the algorithm.
    std::memcpy(m_run.m_defaultGridMeta, pMeta, EISV3RunState::kGridMetaSize);
    rb.distortionGridPair[0] = m_run.m_pDefaultGrid;
    rb.distortionGridPair[1] = m_run.m_defaultGridMeta;
    // Handed over once the meta block is there, before the grid record is looked up. If that
    // record is missing, the default grid goes in with the contents it already had.
    rb.distortionInput.distortion_correction_grid = rb.distortionGridPair;
    LOG_EIS_VERBOSE("%s For Req %" PRIu64 " last_gyro_ts %" PRIu64 " footer grid0 x=%f y=%f", Identifier(), requestId,
                    U64At(m_run.m_defaultGridMeta, kGridMetaLastGyroTsOffset),
                    static_cast<double>(U32At(m_run.m_defaultGridMeta, kGridMetaFooterGrid0XOffset)),
                    static_cast<double>(U32At(m_run.m_defaultGridMeta, kGridMetaFooterGrid0YOffset)));
    const uint32_t port = TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(ExposureNormal));
    const IPEICAGridTransform* pGrid = static_cast<const IPEICAGridTransform*>(
        FrameworkValue({requestId, g_vendorTagId[ICAInGridOut2InTransformTagIndex], 2, kZubAnyCamera, port},
                       sizeof(IPEICAGridTransform)));
    if (pGrid == nullptr) return;
    ZeRurWarpGrid_t& grid = *m_run.m_pDefaultGrid;
    grid.enable = pGrid->enable != 0;
    grid.transformDefinedOn = {pGrid->transformDefinedOnWidth, pGrid->transformDefinedOnHeight};
    // Starts from the grid's present size, which a geometry outside the known range leaves
    // unchanged. The unsigned comparison also puts negative values outside that range.
    uint32_t rows = grid.numRows, columns = grid.numColumns;
    if (static_cast<uint32_t>(pGrid->geometry) <= ICAGeometry51x67) {
        getSizeFromICAGridGeometry(static_cast<uint32_t>(pGrid->geometry), rows, columns);
    }
    const uint64_t points = static_cast<uint64_t>(rows) * columns;
    // Size and points change together or not at all: a grid larger than the storage leaves both as
    // they were, so the size always describes the points held.
    if (points <= kEISV3GridPoints) {
        grid.numRows = rows;
        grid.numColumns = columns;
        std::memcpy(grid.grid, pGrid->grid, points * sizeof(ZeRurWarpGridCoord_t));
    }
    // Corner points are copied only for the four-corner form. In the perimeter form just the type
    // is set, and any other value turns extrapolation off.
    if (pGrid->extrapolatedCorners == kICACornersFour) {
        grid.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        std::memcpy(grid.gridExtrapolate, pGrid->corners, sizeof pGrid->corners);
    } else {
        grid.extrapolateType = pGrid->extrapolatedCorners == kICACornersAlongPerimeter
                                   ? EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER
                                   : EXTRAPOLATION_TYPE_NONE;
    }
    const ZeRurWarpGridCoord_t* g = pGrid->grid;
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " Rows %d col %d extrapolateType %d grid g0 %f %f g1 %f %f  g2 %f %f "
                    "g3 %f %f",
                    Identifier(), requestId, grid.numRows, grid.numColumns, grid.extrapolateType, D(g[0].x),
                    D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y));
}

int ZubEISV3Node::RunDistortionCorrection(EISV3AlgoRun& run, is_output_distortion_correction_s* pDistOut) {
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    if (m_algoLib.m_eis3ProcessDist == nullptr || pDistOut == nullptr) {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3ProcessDist[%p] pEis3OutputDist[%p] is NULL", Identifier(), requestId,
                     reinterpret_cast<void*>(m_algoLib.m_eis3ProcessDist), static_cast<void*>(pDistOut));
        // The 0 returned next is not a success: the mark makes AlgoRunOutcome fail the run even if
        // stabilisation then returns 0.
        run.marked = true;
        return 0;
    }
    // Distortion correction and stabilisation of one exposure share a handle, and this call comes
    // first. Its grid is also an input of the conversion in RunStabilization.
    const int distResult =
        m_algoLib.m_eis3ProcessDist(m_algoInstances.m_phEIS3Handles[run.exposureIndex], &rb.distortionInput, pDistOut);
    if (distResult != 0) {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3ProcessDist failed with %d error", Identifier(), requestId, distResult);
        run.marked = true;
    } else {
        // A setting of 0 keeps the mode the algorithm chose. The override is applied only to a
        // successful result.
        if (m_settings.m_oisModeOverride != 0) pDistOut->ois_mode = m_settings.m_oisModeOverride;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " pEis3OutputDist->has_output %d distortion_correction_grid.enable %d "
                        "alignment_matrix_domain_undistorted.enable %d",
                        Identifier(), requestId, pDistOut->has_output,
                        ZeRurFlagSet(pDistOut->distortion_correction_grid.enable) ? 1 : 0,
                        ZeRurFlagSet(pDistOut->alignment_matrix_domain_undistorted.enable) ? 1 : 0);
    }
    AlgoLogWrite(&rb.distortionInput, nullptr, &rb.intervals, run.exposureIndex, run.marked ? 1 : 0);
    return distResult;
}

int ZubEISV3Node::RunStabilization(EISV3AlgoRun& run, is_output_distortion_correction_s* pDistOut,
                                   is_output_stabilize_s* pStabOut, int distResult) {
    const uint64_t requestId = run.requestId;
    EISV3RunBuffers& rb = *run.buffers;
    if (m_algoLib.m_eis3processStab == nullptr || pStabOut == nullptr) {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3processStab[%p] pEis3OutputStab[%p] is NULL", Identifier(), requestId,
                     reinterpret_cast<void*>(m_algoLib.m_eis3processStab), static_cast<void*>(pStabOut));
        run.marked = true;
        // With no stabilisation to run, the distortion result stands as the run's code, so that a
        // lack of look-ahead reported there is still recognised by AlgoRunOutcome.
        return distResult;
    }
    int code =
        m_algoLib.m_eis3processStab(m_algoInstances.m_phEIS3Handles[run.exposureIndex], &rb.stabilizeInput, pStabOut);
    if (code != 0) {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3processStab failed with %d error", Identifier(), requestId, code);
        AlgoLogWrite(&rb.stabilizeInput, pStabOut, &rb.intervals, run.exposureIndex, 1);
        // Returns before the grid conversion, which would work on outputs of a failed call.
        return code;
    }
    // For virtual upscale the stabilisation matrix is turned into a grid when a distortion grid is
    // in use, or in single-grid mode whether or not one is enabled. Without the conversion
    // function the matrix is left as it is.
    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale &&
        (ZeRurFlagSet(pStabOut->distortion_grid.enable) || m_settings.m_operationMode == kOperationModeSingleGrid) &&
        ZeRurFlagSet(pStabOut->stabilization_matrix.enable) &&
        m_algoLib.m_eisVexoUtilityConvertStabilizeToGrid != nullptr) {
        const ZeRurImageSize_t size = {run.camera->inputSize.width, run.camera->inputSize.height};
        const int g = m_algoLib.m_eisVexoUtilityConvertStabilizeToGrid(
            pDistOut != nullptr ? &pDistOut->distortion_correction_grid : nullptr, &pStabOut->stabilization_matrix,
            &size, &pStabOut->stabilization_grid);
        if (g != 0) {
            LOG_EIS_WARN("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGrid failed %d", Identifier(),
                         requestId, g);
            run.marked = true;
            // The conversion's error replaces the algorithm's success code, and the mark makes the
            // log entry below record a failure. The matrix stays enabled, as no grid took its
            // place.
            code = g;
        } else {
            // The grid now contains the matrix's effect, so leaving both enabled would apply the
            // stabilisation twice. In single-grid mode the distortion grid is switched off for the
            // same reason.
            pStabOut->stabilization_matrix.enable = false;
            if (m_settings.m_operationMode == kOperationModeSingleGrid) pStabOut->distortion_grid.enable = false;
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGridEx succesfully", Identifier(),
                            requestId);
        }
    }
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " m_eis3processStab Dist grid enable %d, Stab Grid enable %d, Stab "
                    "matrix enable %d, gyro alignment enable %d ",
                    Identifier(), requestId, ZeRurFlagSet(pStabOut->distortion_grid.enable) ? 1 : 0,
                    ZeRurFlagSet(pStabOut->stabilization_grid.enable) ? 1 : 0,
                    ZeRurFlagSet(pStabOut->stabilization_matrix.enable) ? 1 : 0,
                    ZeRurFlagSet(pStabOut->gyro_alignment_matrix.enable) ? 1 : 0);
    AlgoLogWrite(&rb.stabilizeInput, pStabOut, &rb.intervals, run.exposureIndex, run.marked ? 1 : 0);
    return code;
}

uint32_t ZubEISV3Node::AlgoRunOutcome(EISV3AlgoRun& run, int code, is_output_distortion_correction_s* pDistOut) {
    const uint64_t requestId = run.requestId;
    if (code == kEisNotEnoughLookahead) {
        // Early requests cannot have their look-ahead yet. With a frame delay of 15, request 14 is
        // accepted and request 15 fails. run.marked is not consulted on this branch, so a
        // distortion call that failed in such a request does not fail it.
        if (requestId >= m_lookAhead.m_frameDelay) return kZubFailed;
        LOG_EIS_VERBOSE("%s EISv3 request id %" PRIu64 " < Frame delay %d", Identifier(), requestId,
                        m_lookAhead.m_frameDelay);
    } else if (code != 0) {
        LOG_EIS_WARN("%s EISv3 algo execution Failed for request %" PRIu64 "rc 0x%x", Identifier(), requestId,
                     static_cast<uint32_t>(code));
        return kZubFailed;
    } else if (run.marked) {
        // Catches what the code does not show, such as a failed distortion call followed by a
        // successful stabilisation.
        return kZubFailed;
    }
    if (m_identity.m_usecaseMode == 0 && pDistOut != nullptr) {
        // Converted in place and only now, because RunStabilization's grid conversion reads this
        // grid and must see it in the form the algorithm produced. Failed runs have returned above
        // with the grid unconverted.
        ZubEISUtils::ConvertICA20GridToICA10Grid(&pDistOut->distortion_correction_grid,
                                                 &pDistOut->distortion_correction_grid);
    }
    return kZubSuccess;
}
