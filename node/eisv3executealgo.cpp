// One run of the stabilisation algorithm for one request and one exposure: gathers timing,
// samples, crops, zoom, focus, FOVC, alignment, DIS motion vectors and face results, then runs
// distortion correction and stabilisation.
#include <cinttypes>
#include <cstring>

#include "node/eisv3bytes.h"
#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

constexpr uint32_t kLensFocalLengthTag = 0x00080002;
constexpr uint32_t kLensFocusDistanceTag = 0x00080003;
constexpr size_t kStreamCropAppliedOffset = 16;
constexpr size_t kStreamCropResidualOffset = 48;
constexpr size_t kGridMetaSize = 256;
constexpr uint32_t kIFOVCCountOffset = 8;
constexpr uint32_t kIFOVCEntriesOffset = 16;
constexpr uint32_t kIFOVCEntrySize = 16;
constexpr uint32_t kDISHeaderSize = 56;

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
        crop.width = static_cast<int32_t>(fullWidth);
        crop.height = static_cast<int32_t>(fullHeight);
    }
    return crop;
}

}  // namespace

uint32_t ZubEISV3Node::ExecuteAlgo(uint64_t requestId, void* pOutputs, uint32_t cameraIndex, uint32_t exposureIndex) {
    EISV3AlgoOutputs* outputs = static_cast<EISV3AlgoOutputs*>(pOutputs);
    if (outputs == nullptr || m_pRunBuffers == nullptr || cameraIndex >= kEISV3MaxLinkedCameras ||
        exposureIndex >= kEISV3MaxExposures) {
        return kZubFailed;
    }
    EISV3RunBuffers& rb = *m_pRunBuffers;
    is_input_distortion_correction_s& distIn = rb.distortionInput;
    is_input_stabilize_s& stabIn = rb.stabilizeInput;
    is_time_intervals_s& intervals = rb.intervals;
    std::memset(&distIn, 0, sizeof distIn);
    std::memset(&stabIn, 0, sizeof stabIn);
    std::memset(&intervals, 0, sizeof intervals);
    std::memset(&rb.alignmentWarp, 0, sizeof rb.alignmentWarp);
    std::memset(rb.alignmentMatrices, 0, sizeof rb.alignmentMatrices);
    rb.alignmentWarp.matrices.perspMatrices = rb.alignmentMatrices;
    rb.alignmentWarp.grid.grid = rb.alignmentGrid;
    rb.alignmentWarp.grid.gridExtrapolate = rb.alignmentCorners;

    ZubEISSensorData& camera = m_perCameraData[cameraIndex];
    uint32_t failure = kZubSuccess;

    // 1. Exposure and camera.
    const uint32_t exposureType = Index2ExposureType(exposureIndex);
    const uint32_t cameraId = m_numLinkedCameras > 1 ? camera.CameraId() : kZubAnyCamera;
    auto multicam = [&](uint64_t request, uint32_t tagId) {
        return ZubNodeUtils::GetMulticamDynamicMetaByCamId(request, tagId, 2, &g_ZubNodeInterface, m_hSession, cameraId,
                                                           0);
    };
    const uint32_t anchorPort = TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(m_anchorExposureType));

    // 2. HDR alignment between exposures.
    const uint32_t hdrMode = ZubEISUtils::GetHDRFeatureMode(m_hSession, &g_ZubNodeInterface, requestId,
                                                            g_vendorTagId[HDRFeatureModeTagIndex]);
    if (GetDeploymentType() == 11 && hdrMode == 2 &&
        ZubEISUtils::GetHDRFeatureNumberOfExpFrames(m_hSession, &g_ZubNodeInterface, requestId,
                                                    g_vendorTagId[NumberOfExpFramesTagIndex]) > 1) {
        if (getPreEISAlignmentTransform(requestId, rb.alignmentWarp, distIn) != 0) {
            LOG_EIS_UNKNOWN_WARN("%s getPreEISAlignmentTransform Failed", Identifier());
            distIn.pre_eis_transform_margins_reduction = nullptr;
        }
    }

    // 3. Tag selection.
    const bool sameRequestPool = SameRequestPool();
    const uint32_t marker = InputMarker();
    const uint64_t faceRequest = sameRequestPool ? GetRequestIdToReadFDData(requestId) : requestId;
    const uint32_t focalTag = kLensFocalLengthTag | marker;
    const uint32_t focusTag = kLensFocusDistanceTag | marker;
    const uint32_t residualTag = m_numLinkedCameras > 1 ? g_vendorTagId[ZubNodeResidualCropTagIndex]
                                                        : (g_vendorTagId[IFEResidualCropTagIndex] | marker);
    const uint32_t appliedTag = g_vendorTagId[IFEAppliedCropTagIndex] | marker;

    // 4. Focal length.
    const void* pFocal = multicam(requestId, focalTag);
    if (pFocal != nullptr) {
        camera.focalLength = F32At(pFocal, 0);
        LOG_EIS_INFO("%s focal length %f", Identifier(), D(camera.focalLength));
    } else {
        LOG_EIS_INFO("%s can not get focal length", Identifier());
    }
    distIn.focal_length = camera.focalLength;

    // 5. Frame ids, sensor index, video buffer.
    const uint32_t hasVideo = IsPreviewOnlyPCR(requestId) == 0 ? 1 : 0;
    distIn.frame_id = stabIn.frame_id = static_cast<uint32_t>(requestId);
    distIn.sensor_index = stabIn.sensor_index = cameraIndex;
    distIn.has_video_buffer = stabIn.has_video_buffer = hasVideo;

    // 6. Crop rectangles.
    ZUBRectangle residual = {};
    ZUBRectangle applied = {};
    bool haveResidual = false;
    bool haveApplied = false;
    bool skipToWindows = false;
    if (m_streamCropEnabled == 1) {
        const void* pCrop = ZubNodeUtils::GetPSMetaData(requestId, g_vendorTagId[StreamCropInfoTagIndex], anchorPort,
                                                        &g_ZubNodeInterface, m_hSession);
        if (pCrop == nullptr) {
            LOG_EIS_ERROR("Unable to read input port crop data");
            failure = kZubFailed;
            skipToWindows = true;
        } else {
            std::memcpy(&applied, static_cast<const uint8_t*>(pCrop) + kStreamCropAppliedOffset, sizeof applied);
            std::memcpy(&residual, static_cast<const uint8_t*>(pCrop) + kStreamCropResidualOffset, sizeof residual);
            haveApplied = haveResidual = true;
        }
    } else {
        const void* pResidual = multicam(requestId, residualTag);
        if (pResidual == nullptr) {
            LOG_EIS_ERROR("%s Get Residual Crop Size: NULL", Identifier());
        } else {
            if (m_numLinkedCameras == 1) {
                const uint32_t before = m_inputPortPathType;
                GetCropRectfromCropInfo(pResidual, &residual);
                haveResidual = before < 11;
            } else {
                std::memcpy(&residual, pResidual, sizeof residual);
                haveResidual = true;
            }
        }
        const void* pApplied = multicam(requestId, appliedTag);
        if (pApplied == nullptr) {
            LOG_EIS_ERROR("%s Get Applied Crop Size: NULL", Identifier());
        } else {
            GetCropRectfromCropInfo(pApplied, &applied);
            haveApplied = m_inputPortPathType < 11;
            LOG_EIS_VERBOSE("%s Applied Crop info %d, %d, %d, %d", Identifier(), applied.left, applied.top,
                            applied.width, applied.height);
        }
    }

    if (!skipToWindows) {
        // 7. Timing and gyroscope samples.
        uint32_t result = GetTimeInterval(requestId, cameraIndex, &intervals, &distIn.frame_times, exposureIndex);
        if (result != kZubSuccess) {
            LOG_EIS_ERROR("%s Cannot get Gyro Data. Not executing EISv3 algo for %" PRIu64, Identifier(), requestId);
            failure = result;
        } else {
            distIn.gyro = {rb.gyro, 0, 0};
            failure = FillGyroData(requestId, &distIn.gyro, &intervals.gyro);
        }

        // 8. Field-of-view compensation, only when the timing and the gyroscope samples are there.
        if (failure == kZubSuccess && m_FOVCEnabled == 1) {
            if (m_iFOVCEnabled == 1) {
                const void* pMeta = multicam(requestId, g_vendorTagId[IFOVCFrameControlTagIndex] | marker);
                if (pMeta != nullptr) {
                    uint32_t count = U32At(pMeta, kIFOVCCountOffset);
                    // The sample array holds 512 entries: further entries are dropped.
                    if (count > kEisMaxSamples) {
                        LOG_EIS_ERROR("%s requestID %" PRIu64 " iFOVC entries %u exceed %u, dropped", Identifier(),
                                      requestId, count, kEisMaxSamples);
                        count = kEisMaxSamples;
                    }
                    distIn.fovc = {rb.fovc, count, 0};
                    for (uint32_t j = 0; j < count; ++j) {
                        const size_t at = kIFOVCEntriesOffset + static_cast<size_t>(j) * kIFOVCEntrySize;
                        sample_data_s& s = rb.fovc[j];
                        std::memset(&s, 0, sizeof s);
                        s.ts = U64At(pMeta, at);
                        s.data[1] = F32At(pMeta, at + 8);
                        s.data[0] = F32At(pMeta, at + 12);
                        LOG_EIS_VERBOSE("%s requestID %" PRIu64 " iFOVC %d/%d ts %" PRIu64 " focusPosition %f factor %f",
                                        Identifier(), requestId, j + 1, count, s.ts, s.data[0], s.data[1]);
                    }
                    if (count == 0) {
                        sample_data_s& s = rb.fovc[0];
                        std::memset(&s, 0, sizeof s);
                        s.data[0] = 0.0;
                        s.data[1] = 1.0;
                        if (distIn.gyro.num_elements != 0) s.ts = rb.gyro[0].ts;
                        distIn.fovc.num_elements = 1;
                    }
                }
            } else {
                const void* pMeta = multicam(requestId, g_vendorTagId[FOVCFrameControlTagIndex] | marker);
                if (pMeta != nullptr && F32At(pMeta, 4) > 0.0f) {
                    m_fovcFactor = F32At(pMeta, 4);
                    LOG_EIS_VERBOSE("%s Req  %" PRIu64 " fovcFactor %f", Identifier(), requestId, D(m_fovcFactor));
                }
            }
        }

        // 9. Zoom window.
        if (haveResidual) {
            LOG_EIS_VERBOSE("%s Before update residual Crop info %d, %d, %d, %d", Identifier(), residual.left,
                            residual.top, residual.width, residual.height);
            UpdateZoomWindow(&residual, cameraIndex, requestId);
            LOG_EIS_VERBOSE("%s After update residual Crop info %d, %d, %d, %d", Identifier(), residual.left,
                            residual.top, residual.width, residual.height);
        }
    }

    // 10. Crop records of the window conversion.
    LOG_EIS_VERBOSE("%s sensorIndex:%d inputSize:%u x %u stablize Margins:%u x %u", Identifier(), cameraIndex,
                    camera.inputSize.width, camera.inputSize.height, m_stabilizationMargins[0],
                    m_stabilizationMargins[1]);
    const eis_crop_s ifeCrop =
        CropOf(camera.sensorDimension.width, camera.sensorDimension.height, haveApplied ? &applied : nullptr);
    const bool marginsFit =
        m_stabilizationMargins[0] < camera.inputSize.width && m_stabilizationMargins[1] < camera.inputSize.height;
    const eis_crop_s ipeZoom =
        CropOf(marginsFit ? camera.inputSize.width - m_stabilizationMargins[0] : camera.inputSize.width,
               marginsFit ? camera.inputSize.height - m_stabilizationMargins[1] : camera.inputSize.height,
               haveResidual ? &residual : nullptr);

    if (failure == kZubSuccess) {
        // 11. In-sensor zoom.
        if (m_inSensorZoomEnabled == 1) GetInSensorZoomTags(requestId, cameraId, cameraIndex);

        // 12. Window regions.
        distIn.image_sensor_crop = GetSensorAppliedCrop(cameraIndex);
        const int windows = m_eisUtilsConvertToWindowRegionsDeployment != nullptr
                                ? m_eisUtilsConvertToWindowRegionsDeployment(
                                      &ifeCrop, &ipeZoom, camera.inputSize.width, camera.inputSize.height,
                                      GetDeploymentType(), &distIn.image_sensor_crop,
                                      m_stabilizationCropRatioX[cameraIndex], m_stabilizationCropRatioY[cameraIndex])
                                : 1;
        if (windows != 0) {
            LOG_EIS_ERROR("%s eis_utility_convert_to_window_regions failed", Identifier());
            failure = kZubFailed;
        } else {
            WindowRegionF_s* regions = m_windowRegions[exposureType];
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
                Identifier(), requestId, ifeCrop.fullWidth, ifeCrop.fullHeight, ifeCrop.left, ifeCrop.top,
                ifeCrop.width, ifeCrop.height, ipeZoom.fullWidth, ipeZoom.fullHeight, ipeZoom.left, ipeZoom.top,
                ipeZoom.width, ipeZoom.height, D(a.fullWidth), D(a.fullHeight), D(a.windowLeft), D(a.windowTop),
                D(a.windowWidth), D(a.windowHeight), D(b.fullWidth), D(b.fullHeight), D(b.windowLeft),
                D(b.windowTop), D(b.windowWidth), D(b.windowHeight), D(c.fullWidth), D(c.fullHeight),
                D(c.windowLeft), D(c.windowTop), D(c.windowWidth), D(c.windowHeight), D(d.fullWidth),
                D(d.fullHeight), D(d.windowLeft), D(d.windowTop), D(d.windowWidth), D(d.windowHeight));
            PublishEISOutputCropFOV(requestId, &distIn.output_crop_fov);
        }
    }

    if (failure == kZubSuccess) {
        // 13. Focus distance.
        const void* pFocus = multicam(requestId, focusTag);
        if (pFocus != nullptr) {
            distIn.focus_distance = F32At(pFocus, 0);
            LOG_EIS_VERBOSE("%s Lens Focus distance %f", Identifier(), D(distIn.focus_distance));
        }

        // 14. Further samples, stopping at the first failure.
        if (m_oisDisabled == 0 && m_oisNCSServiceAvailable[cameraIndex] == 1) {
            distIn.ois = {rb.ois, 0, 0};
            failure = FillOisData(requestId, &distIn.ois, &intervals.ois, cameraIndex);
        }
        if (failure == kZubSuccess && m_accelDisabled == 0 && m_accelNCSServiceAvailable == 1) {
            distIn.acc = {rb.accel, 0, 0};
            failure = FillAccelData(requestId, &distIn.acc, &intervals.acc);
        }
        if (failure == kZubSuccess && m_magDisabled == 0 && m_magNCSServiceAvailable == 1) {
            distIn.mag = {rb.mag, 0, 0};
            failure = FillMagData(requestId, &distIn.mag, &intervals.gyro);
        }
        if (failure == kZubSuccess && m_gravityDisabled == 0 && m_gravityNCSServiceAvailable == 1) {
            distIn.gravity = {rb.gravity, 0, 0};
            failure = FillGravityData(requestId, &distIn.gravity, &intervals.gyro);
        }
    }

    if (failure == kZubSuccess && m_numLinkedCameras > 1) {
        // 15. Spatial alignment between linked cameras.
        const IPEICAPerspectiveTransform* pSat = static_cast<const IPEICAPerspectiveTransform*>(
            ZubNodeUtils::GetPSMetaData(requestId, g_vendorTagId[ICAInPerspectiveTransformInputTagIndex], anchorPort,
                                        &g_ZubNodeInterface, m_hSession));
        if (pSat != nullptr) {
            ZeRurWarp_t& warp = rb.spatialWarp;
            std::memset(&warp, 0, sizeof warp);
            std::memset(rb.spatialMatrices, 0, sizeof rb.spatialMatrices);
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
                warp.matrices.numRows = 1;
                warp.matrices.numColumns = 1;
            }
            std::memcpy(rb.spatialMatrices[0].T, pSat->perspectiveTransformArray, sizeof rb.spatialMatrices[0].T);
            warp.grid.enable = false;
            warp.direction = 0;
            stabIn.spatial_alignment = &warp;
            const float* t = rb.spatialMatrices[0].T;
            LOG_EIS_VERBOSE("%s SAT Transform matrices %f %f %f %f %f %f %f %f %f", Identifier(), D(t[0]), D(t[1]),
                            D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]));
        }
    }

    if (failure == kZubSuccess) {
        // 16. Frame times of the stabilisation input.
        const uint32_t result = GetTimeInterval(requestId, cameraIndex, nullptr, &stabIn.frame_times, exposureIndex);
        if (result != kZubSuccess) {
            LOG_EIS_WARN("%s Get frame times failed %d", Identifier(), result);
            failure = result;
        }
    }

    if (failure == kZubSuccess && m_disDisabled == 0) {
        // 17. DIS motion vectors.
        const void* pDis = ZubNodeUtils::GetMetaData(requestId, g_vendorTagId[DISMVStatsTagIndex], 2,
                                                     &g_ZubNodeInterface, m_hSession);
        if (pDis == nullptr) {
            LOG_EIS_WARN("%s couldn't get DIS MV", Identifier());
            failure = kZubFailed;
        } else {
            dis_motion_vectors_s& dis = rb.disMotionVectors;
            std::memset(&dis, 0, sizeof dis);
            const uint32_t width = U32At(pDis, 0);
            const uint32_t height = U32At(pDis, 4);
            std::memcpy(rb.disMatrix.T, static_cast<const uint8_t*>(pDis) + 8, sizeof rb.disMatrix.T);
            dis.alignment_matrix.enable = true;
            dis.alignment_matrix.transformDefinedOn = {width, height};
            dis.alignment_matrix.confidence = U32At(pDis, 44);
            dis.alignment_matrix.centerType = U32At(pDis, 48);
            dis.alignment_matrix.numRows = 1;
            dis.alignment_matrix.numColumns = 1;
            dis.alignment_matrix.perspMatrices = &rb.disMatrix;
            dis.image_width = width;
            dis.image_height = height;
            dis.buff_size_bytes = U32At(pDis, 52);
            dis.buff = static_cast<const uint8_t*>(pDis) + kDISHeaderSize;
            stabIn.dis_motion_vectors = &dis;
            LOG_EIS_VERBOSE("%s get DIS MV, requestId: %" PRIu64 " cvp_mv_image_width:  %d, cvp_mv_image_height: %d, "
                            "buff_size_bytes: %d, pDisMVStats->buff: %p",
                            Identifier(), requestId, width, height, dis.buff_size_bytes, dis.buff);
            for (int k = 0; k < 9; ++k) {
                LOG_EIS_VERBOSE("%s eis3InputStab.dis_motion_vectors->alignment_matrix.perspMatrices->T[[%d] = %f",
                                Identifier(), k, D(rb.disMatrix.T[k]));
            }
        }
    }

    if (failure == kZubSuccess) {
        // 18. Face detection results.
        bool haveFaces = false;
        const void* pFd = faceRequest != 0 && m_fdInEISEnabled == 1
                              ? multicam(faceRequest, g_vendorTagId[OEMFDResultsTagIndex] | marker)
                              : nullptr;
        if (pFd != nullptr) {
            std::memcpy(rb.faceResults, pFd, kEISV3FaceResultsSize);
            const uint64_t field = U64At(rb.faceResults, 8) + 1;
            std::memcpy(rb.faceResults + 8, &field, sizeof field);
            distIn.fd_results = rb.faceResults;
            distIn.fd_ref_width = camera.fullArraySize.width;
            distIn.fd_ref_height = camera.fullArraySize.height;
            distIn.fd_sensor_index = cameraIndex;
            distIn.fd_results_size = kEISV3FaceResultsSize;
            haveFaces = true;
            if (m_fdContourVersion != 0xFFFFFFFF) {
                const void* pContour = multicam(faceRequest, g_vendorTagId[OEMFDContourResultsTagIndex] | marker);
                if (pContour != nullptr) {
                    distIn.fd_contour_results = pContour;
                    distIn.fd_contour_sensor_index = cameraIndex;
                    distIn.fd_frame_field = field;
                    distIn.fd_contour_size = kEISV3FaceContourSize;
                    distIn.fd_contour_ref_width = camera.fullArraySize.width;
                    distIn.fd_contour_ref_height = camera.fullArraySize.height;
                }
            }
        }
        if (!haveFaces) LOG_EIS_VERBOSE("%s Req %" PRIu64 " FD is disabled", Identifier(), faceRequest);
    }

    // 19. Ready-made distortion grid (runs whatever failed before).
    if (m_distortionCorrOptimization == 1 && m_numMFHDRExposureInputs == 1 && GetDeploymentType() != 11 &&
        m_pDefaultGrid != nullptr) {
        const void* pMeta = ZubNodeUtils::GetMetaData(requestId, g_vendorTagId[DistortionCorrectionGridMetaTagIndex], 2,
                                                      &g_ZubNodeInterface, m_hSession);
        if (pMeta != nullptr) {
            std::memcpy(m_defaultGridMeta, pMeta, kGridMetaSize);
            rb.distortionGridPair[0] = m_pDefaultGrid;
            rb.distortionGridPair[1] = m_defaultGridMeta;
            distIn.distortion_correction_grid = rb.distortionGridPair;
            LOG_EIS_VERBOSE("%s For Req %" PRIu64 " last_gyro_ts %" PRIu64 " footer grid0 x=%f y=%f", Identifier(),
                            requestId, U64At(m_defaultGridMeta, 112),
                            static_cast<double>(U32At(m_defaultGridMeta, 244)),
                            static_cast<double>(U32At(m_defaultGridMeta, 248)));
            const uint32_t port = TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(ExposureNormal));
            const IPEICAGridTransform* pGrid = static_cast<const IPEICAGridTransform*>(ZubNodeUtils::GetPSMetaData(
                requestId, g_vendorTagId[ICAInGridOut2InTransformTagIndex], port, &g_ZubNodeInterface, m_hSession));
            if (pGrid != nullptr) {
                ZeRurWarpGrid_t& grid = *m_pDefaultGrid;
                grid.enable = pGrid->enable != 0;
                grid.transformDefinedOn = {pGrid->transformDefinedOnWidth, pGrid->transformDefinedOnHeight};
                uint32_t rows = grid.numRows, columns = grid.numColumns;
                if (static_cast<uint32_t>(pGrid->geometry) <= ICAGeometry51x67) {
                    getSizeFromICAGridGeometry(static_cast<uint32_t>(pGrid->geometry), rows, columns);
                }
                const uint64_t points = static_cast<uint64_t>(rows) * columns;
                if (points <= kEISV3GridPoints) {
                    grid.numRows = rows;
                    grid.numColumns = columns;
                    std::memcpy(grid.grid, pGrid->grid, points * sizeof(ZeRurWarpGridCoord_t));
                }
                if (pGrid->extrapolatedCorners == 1) {
                    grid.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
                    std::memcpy(grid.gridExtrapolate, pGrid->corners, sizeof pGrid->corners);
                } else {
                    grid.extrapolateType = pGrid->extrapolatedCorners == 2 ? EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER
                                                                           : EXTRAPOLATION_TYPE_NONE;
                }
                const ZeRurWarpGridCoord_t* g = pGrid->grid;
                LOG_EIS_VERBOSE("%s Req %" PRIu64 " Rows %d col %d extrapolateType %d grid g0 %f %f g1 %f %f  g2 %f %f "
                                "g3 %f %f",
                                Identifier(), requestId, grid.numRows, grid.numColumns, grid.extrapolateType, D(g[0].x),
                                D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y));
            }
        }
    }

    // 20.
    if (failure != kZubSuccess) return failure;

    // 21. Distortion correction.
    bool marked = false;
    int distResult = 0;
    is_output_distortion_correction_s* pDistOut = outputs->distortion;
    is_output_stabilize_s* pStabOut = outputs->stabilize;
    if (m_eis3ProcessDist != nullptr && pDistOut != nullptr) {
        distResult = m_eis3ProcessDist(m_phEIS3Handles[exposureIndex], &distIn, pDistOut);
        if (distResult != 0) {
            LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3ProcessDist failed with %d error", Identifier(), requestId,
                         distResult);
            marked = true;
        } else {
            if (m_oisModeOverride != 0) pDistOut->ois_mode = m_oisModeOverride;
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " pEis3OutputDist->has_output %d distortion_correction_grid.enable %d "
                            "alignment_matrix_domain_undistorted.enable %d",
                            Identifier(), requestId, pDistOut->has_output,
                            ZeRurFlagSet(pDistOut->distortion_correction_grid.enable) ? 1 : 0,
                            ZeRurFlagSet(pDistOut->alignment_matrix_domain_undistorted.enable) ? 1 : 0);
        }
        AlgoLogWrite(&distIn, nullptr, &intervals, exposureIndex, marked ? 1 : 0);
    } else {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3ProcessDist[%p] pEis3OutputDist[%p] is NULL", Identifier(), requestId,
                     reinterpret_cast<void*>(m_eis3ProcessDist), static_cast<void*>(pDistOut));
        marked = true;
        distResult = 0;
    }

    // 22. Stabilisation.
    int code = 0;
    bool stabMissing = false;
    if (m_eis3processStab != nullptr && pStabOut != nullptr) {
        code = m_eis3processStab(m_phEIS3Handles[exposureIndex], &stabIn, pStabOut);
        if (code == 0) {
            if (GetDeploymentType() == 11 &&
                (ZeRurFlagSet(pStabOut->distortion_grid.enable) || m_operationMode == 2) &&
                ZeRurFlagSet(pStabOut->stabilization_matrix.enable) && m_eisVexoUtilityConvertStabilizeToGrid != nullptr) {
                const ZeRurImageSize_t size = {camera.inputSize.width, camera.inputSize.height};
                const int g = m_eisVexoUtilityConvertStabilizeToGrid(
                    pDistOut != nullptr ? &pDistOut->distortion_correction_grid : nullptr,
                    &pStabOut->stabilization_matrix, &size, &pStabOut->stabilization_grid);
                if (g != 0) {
                    LOG_EIS_WARN("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGrid failed %d", Identifier(),
                                 requestId, g);
                    marked = true;
                    code = g;
                } else {
                    pStabOut->stabilization_matrix.enable = false;
                    if (m_operationMode == 2) pStabOut->distortion_grid.enable = false;
                    LOG_EIS_VERBOSE("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGridEx succesfully",
                                    Identifier(), requestId);
                }
            }
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " m_eis3processStab Dist grid enable %d, Stab Grid enable %d, Stab "
                            "matrix enable %d, gyro alignment enable %d ",
                            Identifier(), requestId, ZeRurFlagSet(pStabOut->distortion_grid.enable) ? 1 : 0,
                            ZeRurFlagSet(pStabOut->stabilization_grid.enable) ? 1 : 0,
                            ZeRurFlagSet(pStabOut->stabilization_matrix.enable) ? 1 : 0,
                            ZeRurFlagSet(pStabOut->gyro_alignment_matrix.enable) ? 1 : 0);
            AlgoLogWrite(&stabIn, pStabOut, &intervals, exposureIndex, marked ? 1 : 0);
        } else {
            LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3processStab failed with %d error", Identifier(), requestId, code);
            AlgoLogWrite(&stabIn, pStabOut, &intervals, exposureIndex, 1);
        }
    } else {
        LOG_EIS_WARN("%s Req %" PRIu64 " m_eis3processStab[%p] pEis3OutputStab[%p] is NULL", Identifier(), requestId,
                     reinterpret_cast<void*>(m_eis3processStab), static_cast<void*>(pStabOut));
        stabMissing = true;
        code = distResult;
    }

    // 23. Outcome.
    bool success = false;
    if (code == kEisNotEnoughLookahead) {
        if (requestId < m_frameDelay) {
            LOG_EIS_VERBOSE("%s EISv3 request id %" PRIu64 " < Frame delay %d", Identifier(), requestId, m_frameDelay);
            success = true;
        } else {
            return kZubFailed;
        }
    } else if (code != 0) {
        LOG_EIS_WARN("%s EISv3 algo execution Failed for request %" PRIu64 "rc 0x%x", Identifier(), requestId,
                     static_cast<uint32_t>(code));
        return kZubFailed;
    } else {
        if (marked || stabMissing) return kZubFailed;
        success = true;
    }
    if (success && m_usecaseMode == 0 && pDistOut != nullptr) {
        ZubEISUtils::ConvertICA20GridToICA10Grid(&pDistOut->distortion_correction_grid,
                                                 &pDistOut->distortion_correction_grid);
    }
    return kZubSuccess;
}
