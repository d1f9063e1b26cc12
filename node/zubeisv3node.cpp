// The node object: construction, initialisation, post-pipeline set-up, configuration dump and
// destruction.
#include "node/zubeisv3node.h"

#include <cinttypes>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "platform/vexosettings.h"
#include "platform/zublog.h"
#include "platform/zubnodeutils.h"

namespace {

// The steps of Initialize log under its name.
constexpr char kFnInitialize[] = "Initialize";

// The allocation steps of PostPipelineCreate log under its name.
constexpr char kFnPostPipelineCreate[] = "PostPipelineCreate";

// Property ids that ReadNodeProperties matches against the create record. Their values come in two
// encodings: 1023, 35 and 37 carry decimal text, while 16 carries the raw bytes of the field.
constexpr uint32_t kPropInputPortPathType = 1023;
constexpr uint32_t kPropFOVCEnabled = 16;
constexpr uint32_t kPropCameraIdIndex = 35;
constexpr uint32_t kPropDISMotionVectorDomain = 37;
// Stands in for a sensor mode when Initialize asks for each camera's tuning without naming one.
constexpr uint32_t kNoSensorMode = 0xFFFFFFFF;
// The DIS motion-vector domain (node property) with which the node runs without DIS.
constexpr uint32_t kDISMotionVectorDomainWithoutDIS = 2;
// Create flags the node sets in the framework's record: one with the legacy stop-recording
// option, two always.
constexpr uint32_t kCreateFlagLegacyStopRecording = 1u << 4;
constexpr uint32_t kCreateFlagsAlwaysSet = (1u << 5) | (1u << 6);

// Parses the value as base-10 text and stops at the first character that is not a digit: "12ab"
// gives 12, and text that does not start with a number gives 0. The pointer must not be null;
// ReadNodeProperties skips null values before it calls this.
uint32_t DecimalProperty(const void* value) {
    return static_cast<uint32_t>(std::strtoul(static_cast<const char*>(value), nullptr, 10));
}

}  // namespace

// The override record arrives by value, so EISV3GetOverrideSettings works on a local copy and the
// caller's record stays as it was. That call has to come before FromOverrides, which combines the
// resulting overrides with the platform's static settings into m_settings.
ZubEISV3Node::ZubEISV3Node(EISV3OverrideSettings overrideSettings, EISV3NodeType nodeType) {
    // Every other field starts from its default (frame delay 15, queue depth 23, 30 fps, one
    // camera, no current camera index, no face contour version).
    EISV3GetOverrideSettings(&overrideSettings);
    m_settings = EISV3Settings::FromOverrides(overrideSettings,
                                              Vexo::SettingsManager::GetInstance(nullptr)->GetStaticSettings());
    m_properties.m_nodeType = nodeType;
}

// Walks the property array of the create record and stores the four known ids in m_properties.
// Initialize calls it once the tags, library, camera configuration and tuning handles are in
// place, so nothing in those steps can depend on a node property.
void ZubEISV3Node::ReadNodeProperties(const ZubNodeCreateInfo& info) {
    LOG_EIS_INFO_IN(kFnInitialize, "%s Num node props %d", Identifier(), info.nodePropertyCount);
    // A null array is treated as empty, whatever count comes with it.
    for (uint32_t i = 0; info.pNodeProperties != nullptr && i < info.nodePropertyCount; ++i) {
        const ZubNodeProperty& property = info.pNodeProperties[i];
        if (property.pValue == nullptr) continue;
        switch (property.id) {
            case kPropInputPortPathType:
                m_properties.m_inputPortPathType = DecimalProperty(property.pValue);
                LOG_EIS_INFO_IN(kFnInitialize, "%s Input port path type %d", Identifier(),
                                m_properties.m_inputPortPathType);
                break;
            case kPropFOVCEnabled:
                // This property is copied as bytes, not parsed as text like the others, so pValue
                // must point to at least as many bytes as the field has.
                std::memcpy(&m_properties.m_FOVCEnabled, property.pValue, sizeof m_properties.m_FOVCEnabled);
                LOG_EIS_INFO_IN(kFnInitialize, "%s Is FOVC enabled %d", Identifier(), m_properties.m_FOVCEnabled);
                break;
            case kPropCameraIdIndex:
                m_properties.m_currentCameraIdIndex = DecimalProperty(property.pValue);
                LOG_EIS_INFO_IN(kFnInitialize, "%s m_currentCameraIdIndex %d", Identifier(),
                                m_properties.m_currentCameraIdIndex);
                break;
            case kPropDISMotionVectorDomain:
                m_properties.m_DISMotionVectorDomain = DecimalProperty(property.pValue);
                LOG_EIS_OTHER_INFO_IN(kFnInitialize, "%s m_DISMotionVectorDomain %d", Identifier(),
                                      m_properties.m_DISMotionVectorDomain);
                // The text "2" parses to 2 and turns DIS off. Other domains leave m_disDisabled
                // alone, so a value of 1 that Initialize set earlier for the virtual-upscale
                // deployment survives.
                if (m_properties.m_DISMotionVectorDomain == kDISMotionVectorDomainWithoutDIS) {
                    m_settings.m_disDisabled = 1;
                }
                break;
            // Ids the node does not know are passed over without an error.
            default:
                break;
        }
    }
}

// Creates both locks, then two zeroed grids per linked camera, and checks the locks last. On a
// failure it leaves whatever it did create in the members; Initialize then destroys and frees it.
// It needs m_numLinkedCameras, so GetPerCameraConfig has to run first.
uint32_t ZubEISV3Node::CreateLocksAndLDCGrids() {
    uint32_t result = kZubSuccess;
    m_endOfStream.m_pLock = Vexo::Mutex::Create("EISV3EndOfStreamLock");
    m_run.m_pLock = Vexo::Mutex::Create("EISV3AlgoRunLock");

    // The grid arrays are indexed by camera; the count is in range because GetPerCameraConfig
    // refuses a larger one. The first camera that lacks either grid ends the loop.
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras; ++i) {
        m_cameras.m_pLDCIn2OutGrid[i] =
            static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridPoints, sizeof(ZeRurWarpGridCoord_t)));
        m_cameras.m_pLDCOut2InGrid[i] =
            static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridPoints, sizeof(ZeRurWarpGridCoord_t)));
        if (m_cameras.m_pLDCIn2OutGrid[i] == nullptr || m_cameras.m_pLDCOut2InGrid[i] == nullptr) {
            LOG_EIS_ERROR_IN(kFnInitialize, "%s Falied to allocate memory for LDC grids", Identifier());
            result = kZubNoMemory;
            break;
        }
    }
    // Looked at only when the grids succeeded, so one call logs a single allocation failure, the
    // first one found.
    if (result == kZubSuccess && m_endOfStream.m_pLock == nullptr) {
        LOG_EIS_ERROR_IN(kFnInitialize, "%s Falied to allocate memory m_pEndOfStreamLock %p", Identifier(),
                         static_cast<void*>(m_endOfStream.m_pLock));
        result = kZubNoMemory;
    }
    if (result == kZubSuccess && m_run.m_pLock == nullptr) {
        LOG_EIS_ERROR_IN(kFnInitialize, "%s Falied to allocate memory m_pAlgoRunLock %p", Identifier(),
                         static_cast<void*>(m_run.m_pLock));
        result = kZubNoMemory;
    }
    return result;
}

// Runs the creation steps in order of dependence, each one only if the steps before it succeeded,
// and undoes the locks, grids and library on a failure. pCreateInfo must not be null: it is read
// for the identity and also written, since the node adds its own flags to the framework's record.
uint32_t ZubEISV3Node::Initialize(ZubNodeCreateInfo* pCreateInfo) {
    // Comes first because later steps read the identity: SameRequestPool its create flags,
    // GetDeploymentType its use-case mode, and the log lines its identifier.
    m_identity = EISV3Identity::FromCreateInfo(*pCreateInfo);

    // The flags are ORed in, so those already in the record stay. A record holding 0x01 becomes
    // 0x61, or 0x71 with the legacy stop-recording option.
    if (m_settings.m_legacyStopRecording == 1) pCreateInfo->nodeFlags |= kCreateFlagLegacyStopRecording;
    pCreateInfo->nodeFlags |= kCreateFlagsAlwaysSet;

    // Create flags of 0x2 have bit 1 set and give an offset of 1; with that bit clear the offset
    // is 0.
    m_features.m_fdDataOffset = SameRequestPool() ? 1 : 0;
    LOG_EIS_INFO("FD Data Offset is %d", m_features.m_fdDataOffset);

    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale) m_settings.m_disDisabled = 1;

    // Has to precede GetPerCameraConfig, which looks up its session value through g_vendorTagId.
    uint32_t result = FillVendorTagIds();
    if (result != kZubSuccess) {
        LOG_EIS_ERROR("%s Unable to query required vendor tag locations", Identifier());
    }
    if (result == kZubSuccess) {
        result = LoadLib();
        if (result != kZubSuccess) LOG_EIS_ERROR("%s Load EISv3 algo lib failed", Identifier());
    }
    if (result == kZubSuccess) {
        result = GetPerCameraConfig();
        if (result != kZubSuccess) LOG_EIS_ERROR("%s Get per camera config failed", Identifier());
    }
    // The result is part of the loop condition, so the first camera whose tuning handle fails ends
    // the loop and the later ones are not asked for.
    for (uint32_t i = 0; result == kZubSuccess && i < m_cameras.m_numLinkedCameras; ++i) {
        result = GetVeldariumTuningHandle(i, kNoSensorMode);
        if (result != kZubSuccess) LOG_EIS_ERROR("%s Unable to get veldarium tunng handle", Identifier());
    }

    if (result == kZubSuccess) {
        ReadNodeProperties(*pCreateInfo);
        result = CreateLocksAndLDCGrids();
    }

    // One cleanup serves a failure at any step, so a lock may not exist yet and is tested for
    // null. The pointers are cleared after Destroy because the destructor goes through the same
    // two locks and would otherwise destroy them twice.
    if (result != kZubSuccess) {
        for (Vexo::Mutex** lock : {&m_endOfStream.m_pLock, &m_run.m_pLock}) {
            if (*lock != nullptr) {
                (*lock)->Destroy();
                *lock = nullptr;
            }
        }
        m_cameras.FreeLDCGrids();
        UnLoadLib();
    }
    return result;
}

// Fills the per-camera records from the session's physical-camera value or, when that is absent or
// too short, describes a single camera by its current id. Both ways set the linked-camera count,
// the primary id and the current index, on which the later steps of Initialize and the per-request
// camera lookup rely.
uint32_t ZubEISV3Node::GetPerCameraConfig() {
    const uint8_t* pConfigs = static_cast<const uint8_t*>(FrameworkValue(
        {0, g_vendorTagId[PhysicalCameraConfigsTagIndex] | kZubSessionMetadataFlag}, kCameraConfigTagSize));
    if (pConfigs != nullptr) {
        uint32_t numCameras = 0;
        uint32_t primaryCameraId = 0;
        // The value is a plain byte block, so its fields are copied out at their offsets instead
        // of being read through a cast pointer, which could be misaligned.
        std::memcpy(&numCameras, pConfigs + kCameraConfigCountOffset, sizeof numCameras);
        std::memcpy(&primaryCameraId, pConfigs + kCameraConfigPrimaryIdOffset, sizeof primaryCameraId);
        LOG_EIS_VERBOSE("%s number of physical cameras %d", Identifier(), numCameras);
        // Checked before anything is stored: the count bounds the loops over the fixed per-camera
        // arrays here and in other methods. A refused count leaves the earlier camera data
        // untouched.
        if (numCameras > kEISV3MaxLinkedCameras) {
            LOG_EIS_ERROR("%s Number of linked cameras %d, exceeds max supported linked cameras %d ", Identifier(),
                          numCameras, kEISV3MaxLinkedCameras);
            return kZubFailed;
        }
        m_cameras.m_numLinkedCameras = numCameras;
        m_cameras.m_primaryCameraId = primaryCameraId;
        for (uint32_t i = 0; i < numCameras; ++i) {
            ZubEISSensorData& camera = m_cameras.m_perCameraData[i];
            // The entries lie back to back after the header fields: camera 0 starts at
            // kCameraConfigEntriesOffset and camera 2 starts two entry sizes further on.
            std::memcpy(camera.config, pConfigs + kCameraConfigEntriesOffset + i * kCameraConfigEntrySize,
                        kCameraConfigEntrySize);
            LOG_EIS_VERBOSE(
                "%s Sensor idx:%d Sensor mode:%d focal_length %f sensorFullArray[%d %d %d %d] activeArray[%d %d %d %d] "
                "fullSizeArrayCropWindow[%d %d %d %d] activeArrayCropWindow[%d %d %d %d]",
                Identifier(), i, camera.SensorMode(), static_cast<double>(camera.FocalLengthConfig()),
                camera.SensorFullArray(0), camera.SensorFullArray(1), camera.SensorFullArray(2),
                camera.SensorFullArray(3), camera.ActiveArray(0), camera.ActiveArray(1), camera.ActiveArray(2),
                camera.ActiveArray(3), camera.SensorModeCrop(0), camera.SensorModeCrop(1), camera.SensorModeCrop(2),
                camera.SensorModeCrop(3), camera.ActiveArrayCrop(0), camera.ActiveArrayCrop(1),
                camera.ActiveArrayCrop(2), camera.ActiveArrayCrop(3));
        }
    } else {
        // Stays 0 when the interface has no callback for the current camera id, so the node still
        // ends up with one camera, under id 0.
        uint32_t cameraId = 0;
        if (g_ZubNodeInterface.pGetCurrentCameraId != nullptr) {
            g_ZubNodeInterface.pGetCurrentCameraId(m_identity.m_hSession, &cameraId);
        }
        // The same id goes into record 0 and into the primary id, so that the lookup below finds
        // the camera at index 0.
        m_cameras.m_perCameraData[0].SetCameraId(cameraId);
        m_cameras.m_primaryCameraId = cameraId;
        m_cameras.m_numLinkedCameras = 1;
    }
    // The search covers the linked cameras only, so the count and the records must be in place by
    // now.
    m_cameras.m_currentCameraIndex = GetCameraIndexFromID(m_cameras.m_primaryCameraId);
    if (m_cameras.m_currentCameraIndex >= kEISV3MaxLinkedCameras) {
        // A primary camera outside the list would index past the per-camera records.
        LOG_EIS_ERROR("%s Primary camera %d is not a linked camera, using index 0", Identifier(),
                      m_cameras.m_primaryCameraId);
        m_cameras.m_currentCameraIndex = 0;
    }
    return kZubSuccess;
}

// Linear search that returns the first match, so with a duplicate id the lower index wins. No
// match gives 0xFFFFFFFF, which is above any valid index; callers detect it by comparing with
// kEISV3MaxLinkedCameras.
uint32_t ZubEISV3Node::GetCameraIndexFromID(uint32_t cameraId) const {
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        if (m_cameras.m_perCameraData[i].CameraId() == cameraId) return i;
    }
    return 0xFFFFFFFF;
}

// Finds which linked camera a request belongs to by reading the camera id from the request's
// metadata and looking it up. With linked ids 2 and 5, a tag value of 5 gives index 1.
// PostPipelineCreate must have run first, because it records which of the two tags is published.
uint32_t ZubEISV3Node::GetCurrentCameraIdIndex(uint64_t requestId) {
    // A single camera needs no tag, so the metadata is not read at all.
    if (m_cameras.m_numLinkedCameras == 1) return 0;
    uint32_t tagId = 0;
    // The multi-camera tag takes precedence; the bokeh tag is used only when the first is not
    // published.
    if (m_features.m_camIdTagPublished[0] == 1) {
        tagId = g_vendorTagId[MultiCameraIdTagIndex];
    } else if (m_features.m_camIdTagPublished[1] == 1) {
        tagId = g_vendorTagId[BokehOutputTagIndex];
    } else {
        LOG_EIS_ERROR("%s Cannot get currentCameraId because of no Tag present in PublishList", Identifier());
        return 0;
    }
    uint32_t cameraId = 0;
    // A request without a usable value falls back to index 0, not to m_currentCameraIndex.
    if (!ReadFrameworkValue({requestId, tagId}, &cameraId)) return 0;
    uint32_t index = GetCameraIndexFromID(cameraId);
    if (index >= kEISV3MaxLinkedCameras) {
        LOG_EIS_ERROR("%s camera %d, exceeds max supported linked cameras %d", Identifier(), cameraId,
                      kEISV3MaxLinkedCameras);
    }
    return index;
}

// Maps ranges of the use-case mode to a deployment type: 0 and 1 give 0, 2 to 6 give 1 (mode 4,
// for instance), the virtual-upscale mode has its own type, and other modes give 0. Initialize
// turns DIS off on the virtual-upscale result.
uint32_t ZubEISV3Node::GetDeploymentType() const {
    if (m_identity.m_usecaseMode <= 1) return 0;
    if (m_identity.m_usecaseMode <= 6) return 1;
    if (m_identity.m_usecaseMode == kEISV3UsecaseVirtualUpscale) return kEISV3DeploymentVirtualUpscale;
    return 0;
}

// Sizes the ring and the request order with the same depth, so the two agree on how many requests
// can be in flight. It reads m_maxRequestQueueDepth, which PostPipelineCreate must have stored
// beforehand. The order is not configured when the ring allocation fails.
uint32_t ZubEISV3Node::AllocateRequestRing() {
    if (!m_requests.Allocate(m_lookAhead.m_maxRequestQueueDepth) ||
        !m_order.Configure(m_lookAhead.m_maxRequestQueueDepth, m_lookAhead.m_frameDelay,
                           m_settings.m_legacyStopRecording == 1)) {
        LOG_EIS_ERROR_IN(kFnPostPipelineCreate, "%s couldn't allocate memory", Identifier());
        return kZubNoMemory;
    }
    if (!m_run.AllocateBuffers(Identifier())) return kZubNoMemory;
    return kZubSuccess;
}

// Second stage of set-up, once the queue depth is known: it checks the depth, allocates what is
// sized by it, starts the algorithm library and notes what the session offers. A failure returns
// at once and leaves the parts already allocated in their members, where the destructor releases
// them.
uint32_t ZubEISV3Node::PostPipelineCreate(uint32_t requestQueueDepth) {
    // A refused depth leaves what an earlier call set up as it was.
    if (requestQueueDepth > kEISV3MaxRequestQueueDepth) {
        LOG_EIS_ERROR("%s max request queue depth %u is bigger than %u", Identifier(), requestQueueDepth,
                      kEISV3MaxRequestQueueDepth);
        return kZubFailed;
    }
    // The depth must be strictly greater than the EIS depth. If that is 23, a request for 23 is
    // refused and 24 is the smallest accepted.
    if (m_lookAhead.m_maxRequestQueueDepthEIS >= requestQueueDepth) {
        LOG_EIS_ERROR("%s eis request queue depth %d is equal or bigger than max request queue depth %d", Identifier(),
                      m_lookAhead.m_maxRequestQueueDepthEIS, requestQueueDepth);
        return kZubFailed;
    }
    // Stored only after both checks, and before AllocateRequestRing, which takes the depth from
    // this field and not from an argument.
    m_lookAhead.m_maxRequestQueueDepth = requestQueueDepth;
    m_features.m_streamCropEnabled = IsStreamCropEnabled();

    if (!m_endOfStream.Allocate(requestQueueDepth)) {
        LOG_EIS_ERROR("%s Calloc failed for end of stream output array", Identifier());
        return kZubFailed;
    }
    if (InitializeLib() != kZubSuccess) {
        LOG_EIS_ERROR("%s couldn't get m_phEIS3Handle", Identifier());
        return kZubFailed;
    }
    // This step's own code is passed on, so a lack of memory here reaches the caller as
    // kZubNoMemory, while the neighbouring steps report kZubFailed.
    uint32_t result = AllocateRequestRing();
    if (result != kZubSuccess) return result;
    if (!m_outputSets.Allocate(Identifier())) return kZubFailed;
    if (!m_run.AllocateDefaultGrid(Identifier())) return kZubFailed;

    // Optional: a session without this value is not an error and set-up goes on.
    if (ReadFrameworkValue({0, g_vendorTagId[HDRFeatureModeTagIndex] | kZubSessionMetadataFlag},
                           &m_features.m_hdrFeatureMode)) {
        LOG_EIS_INFO("%s HDRFeature Mode %d", Identifier(), m_features.m_hdrFeatureMode);
    }

    for (uint32_t i = 0; i < m_stream.m_numMFHDRExposureInputs && i < kEISV3MaxExposures; ++i) AlgoLogFileOpen(i);

    m_features.m_inSensorZoomEnabled = IsInSensorZoomEnabled();

    // The order of the entries matters: their results go to m_camIdTagPublished[0] and [1], which
    // GetCurrentCameraIdIndex reads as multi-camera and bokeh. Both start as not published and
    // stay so when the interface has no query callback.
    ZubTagPublishQuery queries[2] = {{0, g_vendorTagId[MultiCameraIdTagIndex], 0},
                                     {0, g_vendorTagId[BokehOutputTagIndex], 0}};
    if (g_ZubNodeInterface.pIsTagPublished != nullptr) {
        g_ZubNodeInterface.pIsTagPublished(m_identity.m_hSession, queries, 2);
    }
    m_features.m_camIdTagPublished[0] = queries[0].isPublished;
    m_features.m_camIdTagPublished[1] = queries[1].isPublished;
    return kZubSuccess;
}

// Writes the node's configuration and request timings to fd as text. Indentation comes from
// printing an empty string with a field width: with indent 4, the outer banners start at column 4,
// section headings at 6 and records at 8.
void ZubEISV3Node::DumpCoreNodeConfig(int fd, uint32_t indent) {
    const int n = static_cast<int>(indent);
    ZubLog::DPrintF(fd, "%*s================= Node EISv3 node_type info =======================\n", n, "");
    // One record shared by all exposures, so each exposure's block below prints the same values.
    const is_init_data_common_s& c = m_algoInstances.m_isInitDataCommon;
    for (uint32_t i = 0; i < m_stream.m_numMFHDRExposureInputs && i < kEISV3MaxExposures; ++i) {
        ZubLog::DPrintF(fd, "%*s============== EIS Init data for MFHDRExposure %d =====================\n", n + 2, "",
                        i);
        ZubLog::DPrintF(
            fd,
            "%*sis_type = %d, Operation Mode = %d, deployment_type = %d, fps = %d, Output_width = %d, output_height = "
            "%d,  virtual_upscale_in_algo = %d, split_grid_matrix = %d, unify_undistortion_grid = %d, is_sat_enabled = "
            "%d, is_mag_enabled = %d, is_acc_enabled = %d, is_ois_enabled = %d, is_linear_acc_enabled = %d, "
            "is_abs_orientation_enabled = %d, is_rel_orientation_enabled = %d, buffer_delay = %d, is_dis_enabled = "
            "%d\n",
            n + 4, "", c.is_type, c.operation_mode, c.deployment_type, c.fps, c.output_width, c.output_height,
            c.virtual_upscale_in_algo, c.split_grid_matrix, c.unify_undistortion_grid, c.is_sat_enabled,
            c.is_mag_enabled, c.is_acc_enabled, c.is_ois_enabled, c.is_linear_acc_enabled,
            c.is_abs_orientation_enabled, c.is_rel_orientation_enabled, c.buffer_delay, c.is_dis_enabled);
    }
    // Bounded by the array size as well as by the count, since the initialisation records form a
    // fixed array.
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        const is_init_data_sensor_s& s = m_algoInstances.m_isInitDataSensor[i];
        const WindowRegionF_s& crop = s.image_sensor_crop;
        ZubLog::DPrintF(fd, "%*s=======================Sensor Init data for %d =======================\n", n + 2, "",
                        i);
        // The crop and the optical centre are floats: printed as such.
        ZubLog::DPrintF(
            fd,
            "%*s ife_input_frame_width = %d, ife_input_frame_height = %d, ife_input_frame_undistorted_width = %d, "
            "ife_input_frame_undistorted_height = %d, image_sensor_crop = [%f %f %f %f %f %f], is_input_frame_width = "
            "%d, is_input_frame_height = %d, sensor_mount_angle = %d, camera_position = %d, optical_center_x = %f, "
            "optical_center_y = %f\n",
            n + 4, "", s.ife_input_frame_width, s.ife_input_frame_height, s.ife_input_frame_undistorted_width,
            s.ife_input_frame_undistorted_height, static_cast<double>(crop.fullWidth),
            static_cast<double>(crop.fullHeight), static_cast<double>(crop.windowWidth),
            static_cast<double>(crop.windowHeight), static_cast<double>(crop.windowLeft),
            static_cast<double>(crop.windowTop), s.is_input_frame_width, s.is_input_frame_height, s.sensor_mount_angle,
            s.camera_position, static_cast<double>(s.optical_center_x), static_cast<double>(s.optical_center_y));
    }
    ZubLog::DPrintF(fd, "%*s==================== Stop recording Request %" PRIu64 " =======================\n", n + 2,
                    "", GetEndOfStreamRequestId());
    ZubLog::DPrintF(fd, "%*s============================ Request info ============================\n", n + 2, "");
    // The two depths can differ: a later PostPipelineCreate may store a new depth while the ring
    // keeps its earlier allocation. With a ring of 32 slots and a stored depth of 40, the smaller
    // value stops the loop at slot 31.
    const uint32_t ringDepth = m_lookAhead.m_maxRequestQueueDepth < m_requests.Depth()
                                   ? m_lookAhead.m_maxRequestQueueDepth
                                   : m_requests.Depth();
    // Goes by slot, not by request id, so the lines need not come out in request order. In a ring
    // of 32, request 70 sits in slot 6, ahead of request 69 in slot 5 only by id.
    for (uint32_t r = 0; r < ringDepth; ++r) {
        const EISV3RequestState& st = m_requests.Slot(r);
        // One text buffer per step entry, formatted first so that a request comes out in a single
        // print call. The formatting is given each buffer's size as its limit.
        char steps[5][160];
        for (uint32_t k = 0; k < 5; ++k) {
            const EISV3StepEntry& e = st.steps[k];
            ZubNodeUtils::SNPrintF(steps[k], sizeof steps[k],
                                   "Seq executed %d sequence start execution time %02u:%02u:%02u:%02" PRIu64
                                   " execution end time %02u:%02u:%02u:%02" PRIu64 " ",
                                   e.sequenceId, e.startTime.hours, e.startTime.minutes, e.startTime.seconds,
                                   e.startTime.microseconds, e.endTime.hours, e.endTime.minutes, e.endTime.seconds,
                                   e.endTime.microseconds);
        }
        ZubLog::DPrintF(fd,
                        "%*sReq Id %" PRIu64
                        " Current frame EIS disablement status %d Dependent frame EIS disablement status %d %s %s %s %s %s\n",
                        n + 4, "", st.requestId, st.currentDisabled, st.dependentDisabled, steps[0], steps[1], steps[2],
                        steps[3], steps[4]);
    }
    ZubLog::DPrintF(fd, "%*s+--------------------------------EISv3 Dump done---------------------------------+\n", n,
                    "");
}

// Tears down in reverse order of dependence: algorithm logs, then algorithm instances, then the
// library whose functions close them, and last the node's own locks and memory. It also runs for a
// node whose Initialize failed or stopped early, hence the tests for null on handles, function
// pointers and locks.
ZubEISV3Node::~ZubEISV3Node() {
    // Closing is a pass of its own before any log is destroyed. A close that fails is only logged,
    // and that handle is still destroyed in the next loop.
    for (uint32_t i = 0; i < kEISV3MaxExposures; ++i) {
        if (m_algoInstances.m_algoLogHandles[i] != nullptr && m_algoLib.m_eisUtilsLogClose != nullptr &&
            m_algoLib.m_eisUtilsLogClose(m_algoInstances.m_algoLogHandles[i]) != 0) {
            LOG_EIS_OTHER_ERROR("%s EISV3 Algorithm close log utility Failed", Identifier());
        }
    }
    for (uint32_t i = 0; i < kEISV3MaxExposures; ++i) {
        if (m_algoInstances.m_algoLogHandles[i] != nullptr && m_algoLib.m_eisUtilsLogDestroy != nullptr) {
            m_algoLib.m_eisUtilsLogDestroy(&m_algoInstances.m_algoLogHandles[i]);
        }
        // Cleared even when the library offers no destroy function, so no stale handle stays
        // behind.
        m_algoInstances.m_algoLogHandles[i] = nullptr;
    }
    // Must come before UnLoadLib: the deinitialise function belongs to the library, and calling it
    // after the unload would jump into unmapped code.
    for (uint32_t i = 0; i < m_algoInstances.m_numAlgoInstances && i < kEISV3MaxExposures; ++i) {
        if (m_algoInstances.m_phEIS3Handles[i] != nullptr) {
            if (m_algoLib.m_eis3Deinitialize != nullptr &&
                m_algoLib.m_eis3Deinitialize(&m_algoInstances.m_phEIS3Handles[i]) != 0) {
                LOG_EIS_ERROR("%s EISv3 Algo Deinit failed", Identifier());
            }
            m_algoInstances.m_phEIS3Handles[i] = nullptr;
        }
    }
    if (m_algoLib.m_hEISAlgoLib != nullptr && UnLoadLib() != kZubSuccess) {
        LOG_EIS_ERROR("%s EISv3 Lib Unload failed", Identifier());
    }
    m_algoLib.m_hEISAlgoLib = nullptr;
    m_identity.m_hSession = nullptr;

    // The store is released while its lock still exists; the locks go in the loop after it.
    m_endOfStream.Release();
    for (Vexo::Mutex** lock : {&m_endOfStream.m_pLock, &m_run.m_pLock}) {
        if (*lock != nullptr) {
            (*lock)->Destroy();
            *lock = nullptr;
        }
    }
    // Needs the version and use-case mode from m_identity to choose the kind of record, which is
    // why only the session handle was cleared above and not the whole identity.
    EisTuning::GiveBackRecords(m_cameras, EisTuning::SelectEisVersion(m_identity.m_zorvaVersion),
                               EisTuning::SelectGridSource(m_identity.m_usecaseMode));
    m_cameras.FreeLDCGrids();
    m_outputSets.Release();
    m_run.Release();
    m_requests.Release();
}
