// The node's tuning access: set manager and records per camera, the algorithm's tuning input,
// lens-distortion grids, sensor rates, margins and the negotiated frame delay.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisutils.h"
#include "node/zubeisv3node.h"

namespace {

// Passed as the sensor mode when there is none to select by; the tuning lookup then uses its first
// level alone.
constexpr uint32_t kNoSensorMode = 0xFFFFFFFF;
// Margin for either axis, as a fraction of the input, when the tuning can't be converted.
constexpr float kDefaultMargin = 0.2f;

// The buffers come from calloc, so unique_ptr has to release them with free and not with delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using TuningBuffer = std::unique_ptr<is_tuning_data_s, FreeDeleter>;

// Zeroed, so a field the converter doesn't write reads as 0. When the allocation fails the pointer
// is null, which ConvertTuning rejects, and its callers then take their fallback values.
TuningBuffer NewTuningBuffer() { return TuningBuffer(static_cast<is_tuning_data_s*>(std::calloc(1, sizeof(is_tuning_data_s)))); }

}  // namespace

// Loads a camera's tuning pointers in three steps: the set manager, fetched once and kept, then
// the EIS record, then the grid record that suits the usecase. A failing step returns at once and
// leaves the results of the earlier ones in place, so pEISVeldarium may be set although the call
// failed. Calling again with another sensor mode swaps the records and reuses the manager.
uint32_t ZubEISV3Node::GetVeldariumTuningHandle(uint32_t cameraIndex, uint32_t sensorMode) {
    if (cameraIndex >= kEISV3MaxLinkedCameras) return kZubFailed;
    ZubEISSensorData& camera = m_cameras.m_perCameraData[cameraIndex];
    if (camera.pTuningSetManager == nullptr) {
        ZubDataSource source = {};
        source.sourceType = kZubDataSourceTuning;
        ZubDataRequest request = {};
        request.size = sizeof request;
        request.cameraId = camera.CameraId();
        if (g_ZubNodeInterface.pGetData != nullptr) {
            // The request that names the camera goes along only when several cameras are linked; a
            // single camera is looked up without it.
            camera.pTuningSetManager = g_ZubNodeInterface.pGetData(
                m_identity.m_hSession, &source, m_cameras.m_numLinkedCameras > 1 ? &request : nullptr, nullptr);
        }
        if (camera.pTuningSetManager == nullptr) {
            LOG_EIS_ERROR("%s Failed to get veldarium handle", Identifier());
            return kZubFailed;
        }
    }

    // The second level carries the sensor mode cut to 16 bits. kNoSensorMode would turn into
    // 0xFFFF there, but with `levels` at 1 that entry isn't part of the branch.
    EisTuning::ModeLevel branch[2] = {{0, 0}, {1, static_cast<uint16_t>(sensorMode)}};
    const uint32_t levels = sensorMode == kNoSensorMode ? 1 : 2;
    EisTuning::Source& source = EisTuning::ActiveSource();

    // Decided before any record is touched, so an unsupported version leaves the camera's current
    // records as they were.
    const EisTuning::EisVersion version = EisTuning::SelectEisVersion(m_identity.m_zorvaVersion);
    if (version == EisTuning::EisVersion::None) {
        LOG_EIS_ERROR("%s ZorvaVersion %d is not supported", Identifier(), m_identity.m_zorvaVersion);
        return kZubFailed;
    }
    // A record looked up again replaces the one of the earlier call, which goes back after the
    // new lookup (a mode both share stays loaded between the two).
    const void* replaced = camera.pEISVeldarium;
    camera.pEISVeldarium = source.GetEisRecord(camera.pTuningSetManager, version, branch, levels);
    source.GiveBackEisRecord(camera.pTuningSetManager, version, replaced);
    // The lookup result is stored even when it is null. A failed reload therefore leaves no
    // pointer to the record that has just been given back.
    if (camera.pEISVeldarium == nullptr) {
        LOG_EIS_ERROR("%s Failed to get EIS %s veldarium handle", Identifier(), EisTuning::EisVersionText(version));
        return kZubFailed;
    }
    LOG_EIS_INFO("%s Loaded EIS %s veldarium handle", Identifier(), EisTuning::EisVersionText(version));

    const EisTuning::GridSource gridSource = EisTuning::SelectGridSource(m_identity.m_usecaseMode);
    switch (gridSource) {
        // Both ICA sources share pICAVeldarium, and the replaced record goes back under the source
        // selected now. The usecase mode must therefore not change between two calls for the same
        // camera.
        case EisTuning::GridSource::Ica20:
        case EisTuning::GridSource::Ica30:
            replaced = camera.pICAVeldarium;
            camera.pICAVeldarium = source.GetGridRecord(camera.pTuningSetManager, gridSource, branch, levels);
            source.GiveBackGridRecord(camera.pTuningSetManager, gridSource, replaced);
            if (camera.pICAVeldarium == nullptr) {
                if (gridSource == EisTuning::GridSource::Ica20) {
                    LOG_EIS_ERROR("%s Failed to get ICA20 veldarium handle", Identifier());
                } else {
                    LOG_EIS_ERROR("%s Failed to get ICA30 veldarium handle", Identifier());
                }
                return kZubFailed;
            }
            break;
        case EisTuning::GridSource::Ldc11:
            replaced = camera.pLDCVeldarium;
            camera.pLDCVeldarium = source.GetGridRecord(camera.pTuningSetManager, gridSource, branch, levels);
            source.GiveBackGridRecord(camera.pTuningSetManager, gridSource, replaced);
            if (camera.pLDCVeldarium == nullptr) {
                LOG_EIS_ERROR("%s Failed to get LDC11swV2(%p) veldarium handle", Identifier(), camera.pLDCVeldarium);
                return kZubFailed;
            }
            break;
        // A usecase without a grid source is no failure: the EIS record is loaded by now, and the
        // stabilisation can do without lens-distortion grids.
        default:
            LOG_EIS_VERBOSE("%s LDC grid not supported", Identifier());
            return kZubSuccess;
    }
    return kZubSuccess;
}

// Fills the tuning part of a sensor's init data from the EIS record, which
// GetVeldariumTuningHandle must have loaded before. The conversion has to come first: the grid
// step reads the ldc_grids_requested it wrote, and the horizon-levelling override replaces values
// it wrote.
uint32_t ZubEISV3Node::GetVeldariumData(is_init_data_sensor_s* pInitData, uint32_t cameraIndex) {
    const void* pEIS =
        cameraIndex < kEISV3MaxLinkedCameras ? m_cameras.m_perCameraData[cameraIndex].pEISVeldarium : nullptr;
    uint32_t result = kZubSuccess;
    if (pEIS == nullptr || pInitData == nullptr || m_algoLib.m_eisVexoUtilityToIsVeldariumInfo == nullptr) {
        LOG_EIS_ERROR("%s EIS Veldarium ptr %p for cameraId %d, EIS Init Data pointer %p", Identifier(), pEIS,
                      cameraIndex, static_cast<void*>(pInitData));
        // Returns here because the end of the method writes to pInitData even after a failure.
        if (pInitData == nullptr) return kZubInvalidArg;
        result = kZubInvalidArg;
    } else {
        int converted =
            m_algoLib.m_eisVexoUtilityToIsVeldariumInfo(pEIS, m_algoInstances.m_eisTuningSelector, &pInitData->tuning);
        if (converted != 0) {
            LOG_EIS_ERROR("%s m_eisVexoUtilityToIsVeldariumInfo failed with error: %d", Identifier(), converted);
            result = kZubFailed;
        }
    }

    if (result == kZubSuccess) {
        // Grids are read only when the setting is exactly 1 and the tuning asks for them. A
        // reader's failure doesn't fail this method; pInitData then keeps the grid pointers it
        // came with.
        if (m_settings.m_ldcGridEnabled == 1 && pInitData->tuning.ldc_grids_requested != 0) {
            switch (EisTuning::SelectGridSource(m_identity.m_usecaseMode)) {
                case EisTuning::GridSource::Ica20: GetLDCGridFromICA20Veldarium(pInitData, cameraIndex); break;
                case EisTuning::GridSource::Ica30: GetLDCGridFromICA30Veldarium(pInitData, cameraIndex); break;
                case EisTuning::GridSource::Ldc11: GetLDCGridFromLDC11SWV2Veldarium(pInitData, cameraIndex); break;
                default: LOG_EIS_VERBOSE("%s LDC not supported", Identifier()); break;
            }
        }
        EISHorizonLevelControl control = {0xFFFFFFFF, -1.0f};
        if (ZubEISUtils::GetHorizonLevelingOverride(
                m_identity.m_hSession, g_vendorTagId[HorizonLevelControlTagIndex], &g_ZubNodeInterface, &control,
                static_cast<int>(m_settings.m_overrideSettings.horizonLevelEnabled),
                m_settings.m_overrideSettings.horizonMaxDegree, &m_shortValues) == 1) {
            pInitData->tuning.horizon_level_enable = control.enabled;
            // The start value of -1 fails this test, so an override without a positive angle
            // changes the enable switch but keeps the tuned horizon_roll_deg.
            if (control.maxDegree > 0.0f) pInitData->tuning.horizon_roll_deg = control.maxDegree;
        }
        LOG_EIS_VERBOSE("Horizon Leveling enable:%d RollDeg:%f", pInitData->tuning.horizon_level_enable,
                        static_cast<double>(pInitData->tuning.horizon_roll_deg));
    }
    // Applies after a failed conversion too: with the setting at 0, the init data never leaves
    // here with grids enabled, whatever the tuning says.
    if (m_settings.m_ldcGridEnabled == 0) pInitData->tuning.ldc_grids_enabled = 0;
    return result;
}

// Pairs up the record's four coordinate lists, x and y for each direction, into the camera's two
// warp grids and points the init data at them. The points go into m_pLDCIn2OutGrid and
// m_pLDCOut2InGrid, which must already be allocated for the largest geometry, 51 * 67 = 3417
// points. Only pointers are handed over, so these buffers and the grid structures in m_cameras
// must stay in place for as long as the init data is used.
uint32_t ZubEISV3Node::ReadLDCGrids(is_init_data_sensor_s* pInitData, uint32_t i, EisTuning::GridSource source) {
    const bool isLdc = source == EisTuning::GridSource::Ldc11;
    const void* record = nullptr;
    ZeRurWarpGridCoord_t* in2out = nullptr;
    ZeRurWarpGridCoord_t* out2in = nullptr;
    uint32_t cameraId = 0;
    // An index out of range leaves all pointers null, so the check below rejects it together with
    // records or buffers that aren't there.
    if (i < kEISV3MaxLinkedCameras) {
        record = isLdc ? m_cameras.m_perCameraData[i].pLDCVeldarium : m_cameras.m_perCameraData[i].pICAVeldarium;
        in2out = m_cameras.m_pLDCIn2OutGrid[i];
        out2in = m_cameras.m_pLDCOut2InGrid[i];
        cameraId = m_cameras.m_perCameraData[i].CameraId();
    }
    const char* kind = isLdc ? "LDC" : "ICA";
    if (record == nullptr || pInitData == nullptr || in2out == nullptr || out2in == nullptr) {
        LOG_EIS_ERROR("%s For camId %d %s Veldarium ptr %p, EIS Init Data pointer %p, m_pLDCIn2OutGrid %p, "
                      "m_pLDCOut2InGrid %p",
                      Identifier(), cameraId, kind, record, static_cast<void*>(pInitData),
                      static_cast<void*>(in2out), static_cast<void*>(out2in));
        return kZubInvalidArg;
    }
    // Grids flagged invalid are not used: success, and the algorithm gets none.
    EisTuning::GridView view = {};
    const bool readable = EisTuning::ActiveSource().ReadGridView(source, record, &view);
    // One invalid direction is enough to drop both, as the grids are handed over as a pair.
    if (readable && (view.inputToOutputValid == 0 || view.outputToInputValid == 0)) return kZubSuccess;
    // Flagged valid, but the record holds no region to take them from (an empty list on the way
    // down, or a trigger tree shallower than its control variables).
    if (!readable || view.in2outX == nullptr || view.in2outY == nullptr || view.out2inX == nullptr ||
        view.out2inY == nullptr) {
        LOG_EIS_ERROR("%s For camId %d %s Veldarium ptr %p holds no grid region", Identifier(), cameraId, kind,
                      record);
        return kZubInvalidArg;
    }

    // ICA20 grids are 27x35, 945 points, whatever the view says about geometry. The other sources
    // switch to 51x67 when largeGeometry is exactly 1.
    const bool large = source != EisTuning::GridSource::Ica20 && view.largeGeometry == 1;
    const uint32_t rows = large ? 51 : 27;
    const uint32_t columns = large ? 67 : 35;
    // The coordinate space in which the points are expressed. ICA20 keeps this default and a
    // calibration domain of 0, ICA30 doubles both axes, and LDC11 takes its size from the record.
    ZeRurImageSize_t domain = {65536, 49152};
    uint32_t calibDomain = 0;
    if (source == EisTuning::GridSource::Ica30) {
        domain = {131072, 98304};
        calibDomain = view.calibDomain;
    } else if (isLdc) {
        // Each axis falls back on its own: an undistortedWidth of 0 takes the camera's input width
        // while a non-zero height is kept. inputSize must therefore be set before LDC11 grids are
        // read.
        domain = {view.undistortedWidth != 0 ? view.undistortedWidth : m_cameras.m_perCameraData[i].inputSize.width,
                  view.undistortedHeight != 0 ? view.undistortedHeight : m_cameras.m_perCameraData[i].inputSize.height};
        calibDomain = view.calibDomain;
    }
    ZeRurWarpGrid_t* grids[2] = {&m_cameras.m_ldcIn2OutGrid[i], &m_cameras.m_ldcOut2InGrid[i]};
    ZeRurWarpGridCoord_t* arrays[2] = {in2out, out2in};
    for (uint32_t g = 0; g < 2; ++g) {
        grids[g]->enable = true;
        grids[g]->transformDefinedOn = domain;
        grids[g]->numRows = rows;
        grids[g]->numColumns = columns;
        grids[g]->grid = arrays[g];
        grids[g]->extrapolateType = 2;
        grids[g]->gridExtrapolate = nullptr;
    }
    const uint32_t points = rows * columns;
    for (uint32_t k = 0; k < points; ++k) {
        in2out[k] = {view.in2outX[k], view.in2outY[k]};
        out2in[k] = {view.out2inX[k], view.out2inY[k]};
    }
    // Set last, after every check and copy, so an early return never leaves the init data pointing
    // at half-filled grids.
    pInitData->ldc_in2out = &m_cameras.m_ldcIn2OutGrid[i];
    pInitData->ldc_out2in = &m_cameras.m_ldcOut2InGrid[i];
    pInitData->calib_domain = calibDomain;
    return kZubSuccess;
}

uint32_t ZubEISV3Node::GetLDCGridFromICA20Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex) {
    return ReadLDCGrids(pInitData, cameraIndex, EisTuning::GridSource::Ica20);
}

uint32_t ZubEISV3Node::GetLDCGridFromICA30Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex) {
    return ReadLDCGrids(pInitData, cameraIndex, EisTuning::GridSource::Ica30);
}

uint32_t ZubEISV3Node::GetLDCGridFromLDC11SWV2Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex) {
    return ReadLDCGrids(pInitData, cameraIndex, EisTuning::GridSource::Ldc11);
}

// Runs the algorithm's converter on the camera's loaded EIS record. False means a bad index, a
// record not loaded, no converter, no buffer or a converter error; `out` may then hold anything
// from nothing to a partial result, so callers read it only on true.
bool ZubEISV3Node::ConvertTuning(uint32_t cameraIndex, is_tuning_data_s* out) {
    const void* pEIS =
        cameraIndex < kEISV3MaxLinkedCameras ? m_cameras.m_perCameraData[cameraIndex].pEISVeldarium : nullptr;
    if (pEIS == nullptr || m_algoLib.m_eisVexoUtilityToIsVeldariumInfo == nullptr || out == nullptr) {
        LOG_EIS_ERROR("%s pEISVeldarium: NULL", Identifier());
        return false;
    }
    int converted = m_algoLib.m_eisVexoUtilityToIsVeldariumInfo(pEIS, m_algoInstances.m_eisTuningSelector, out);
    if (converted != 0) {
        LOG_EIS_ERROR("%s m_eisVexoUtilityToIsVeldariumInfo failed with error: %d", Identifier(), converted);
        return false;
    }
    return true;
}

// Reads one rate from a fresh conversion of the tuning. `offset` must be that of a 4-byte unsigned
// field. `limit` is both the ceiling and the fallback: for the gyro, with a limit of 960, a tuned
// 1000 gives 960, a tuned 500 gives 500 and a failed conversion gives 960. There is no lower
// bound, so a tuned 0 is returned as 0. Each call allocates and converts the whole tuning, so keep
// the result instead of asking per frame.
float ZubEISV3Node::GetSensorFrequency(uint32_t cameraIndex, size_t offset, float limit, const char* text) {
    float rate = limit;
    TuningBuffer tuning = NewTuningBuffer();
    if (ConvertTuning(cameraIndex, tuning.get())) {
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(tuning.get()) + offset, sizeof value);
        rate = static_cast<float>(value);
    }
    // `text` is the printf format itself and must take the identifier, a double and the camera
    // index in that order. The rate is logged before it is capped.
    if (text != nullptr) LOG_EIS_VERBOSE(text, Identifier(), static_cast<double>(rate), cameraIndex);
    return rate > limit ? limit : rate;
}

float ZubEISV3Node::GetGyroFrequency(uint32_t cameraIndex) {
    return GetSensorFrequency(cameraIndex, offsetof(is_tuning_data_s, gyro_sampling_rate), 960.0f,
                              "%s gyroFrequency from veldarium %.1f for sensorIndex %d");
}

float ZubEISV3Node::GetOisFrequency(uint32_t cameraIndex) {
    return GetSensorFrequency(cameraIndex, offsetof(is_tuning_data_s, ois_sampling_rate), 500.0f,
                              "%s oisFrequency from veldarium %.1f for sensorIndex %d");
}

float ZubEISV3Node::GetAccelFrequency(uint32_t cameraIndex) {
    return GetSensorFrequency(cameraIndex, offsetof(is_tuning_data_s, acc_sampling_rate), 960.0f,
                              "%s accelFrequency from veldarium %.1f for sensorIndex %d");
}

float ZubEISV3Node::GetMagFrequency(uint32_t cameraIndex) {
    return GetSensorFrequency(cameraIndex, offsetof(is_tuning_data_s, mag_sampling_rate), 100.0f,
                              "%s magFrequency from veldarium %.1f for sensorIndex %d");
}

// Passes no text, so unlike the other rates this one isn't logged.
float ZubEISV3Node::GetGravityFrequency(uint32_t cameraIndex) {
    return GetSensorFrequency(cameraIndex, offsetof(is_tuning_data_s, gravity_sampling_rate), 200.0f, nullptr);
}

// The defaults are written first and stay when the current camera's tuning can't be converted. The
// tuning holds a single minimum, which serves both axes.
void ZubEISV3Node::GetMinTotalMargins(MarginRequest* pMargins) {
    if (pMargins == nullptr) return;
    pMargins->widthMargin = kDefaultMargin;
    pMargins->heightMargin = kDefaultMargin;
    TuningBuffer tuning = NewTuningBuffer();
    if (ConvertTuning(m_cameras.m_currentCameraIndex, tuning.get())) {
        pMargins->widthMargin = tuning->minimal_total_margin;
        pMargins->heightMargin = tuning->minimal_total_margin;
    }
}

// Settles margins and frame delay for the current camera: defaults or the algorithm's answer
// first, then the overrides, then the queue depth, and finally the publication of a changed delay.
// Both arguments are read as well as written: without m_eisGetReqMarginAndFrameDelay they keep
// what the caller put there, so they must come in initialised. The video height and frame rate in
// m_stream have to be known by now, as the algorithm's answer depends on them.
void ZubEISV3Node::GetRequestedMarginsAndFrameDelay(MarginRequest* pMargins, uint32_t* pFrameDelay) {
    if (pMargins == nullptr || pFrameDelay == nullptr) return;
    TuningBuffer tuning = NewTuningBuffer();
    if (!ConvertTuning(m_cameras.m_currentCameraIndex, tuning.get())) {
        LOG_EIS_ERROR("%s Failed to open EIS Veldarium, using default frame delay and margins values", Identifier());
        *pFrameDelay = kEISV3DefaultFrameDelay;
        pMargins->widthMargin = kDefaultMargin;
        pMargins->heightMargin = kDefaultMargin;
    } else if (m_algoLib.m_eisGetReqMarginAndFrameDelay != nullptr) {
        int result =
            m_algoLib.m_eisGetReqMarginAndFrameDelay(tuning.get(), m_stream.m_videoHeight, m_stream.m_fps,
                                                     &pMargins->widthMargin, &pMargins->heightMargin, pFrameDelay);
        if (result != 0) {
            LOG_EIS_WARN("%s m_eisGetReqMarginAndFrameDelay failed with error: %d", Identifier(), result);
        } else {
            LOG_EIS_INFO("%s widthMargin: %1f heightMargin: %1f", Identifier(),
                         static_cast<double>(pMargins->widthMargin), static_cast<double>(pMargins->heightMargin));
        }
    } else {
        LOG_EIS_WARN("%s m_eisGetReqMarginAndFrameDelay: NULL", Identifier());
    }

    // Margins use -1 for "no override", so a margin can be forced to 0. The delay uses 0 for it,
    // so a delay of 0 can't be forced.
    if (m_settings.m_overrideSettings.widthMargin != -1.0f) {
        pMargins->widthMargin = m_settings.m_overrideSettings.widthMargin;
    }
    if (m_settings.m_overrideSettings.heightMargin != -1.0f) {
        pMargins->heightMargin = m_settings.m_overrideSettings.heightMargin;
    }
    if (m_settings.m_overrideSettings.frameDelay != 0) *pFrameDelay = m_settings.m_overrideSettings.frameDelay;

    // Updated ahead of the comparison, because the depth must be set even when the delay equals
    // the stored one and the method returns early. It follows the delay after overrides, not the
    // algorithm's own answer.
    const uint32_t queueDepth = *pFrameDelay + kEISV3QueueDepthMargin;
    m_lookAhead.m_maxRequestQueueDepthEIS = queueDepth;
    if (*pFrameDelay == m_lookAhead.m_frameDelay) {
        LOG_EIS_OTHER_VERBOSE("%s old frame delay %d new frame delay %d requestQueueDepth %d needPublish %d",
                              Identifier(), m_lookAhead.m_frameDelay, *pFrameDelay, queueDepth, 0);
        return;
    }
    LOG_EIS_OTHER_VERBOSE("%s old frame delay %d new frame delay %d requestQueueDepth %d needPublish %d", Identifier(),
                          m_lookAhead.m_frameDelay, *pFrameDelay, queueDepth, 1);
    // Stored before publishing, since PublishFrameDelay sends this member and takes no argument.
    m_lookAhead.m_frameDelay = *pFrameDelay;
    PublishFrameDelay();
}

// Sends the stored delay to the session metadata alone; the usecase-pool copy is written by
// SetNeededTags.
uint32_t ZubEISV3Node::PublishFrameDelay() {
    return EisPublishValue(m_identity.m_hSession, 0,
                           g_vendorTagId[EISLookaheadFrameDelayTagIndex] | kZubSessionMetadataFlag,
                           m_lookAhead.m_frameDelay);
}
