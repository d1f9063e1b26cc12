// The node's side of the algorithm library: the initialisation records, the algorithm instances
// and the algorithm's log files.
#include <cstring>

#include "node/eisv3bytes.h"
#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

// The steps of InitializeLib log under its name.
constexpr char kFnInitializeLib[] = "InitializeLib";

// Used for names built when a log is reopened. At creation the name is written straight into the
// init record, whose own field size applies.
constexpr size_t kLogFileNameSize = 128;
// The stabilisation type the node asks the algorithm for.
constexpr uint32_t kInitStabilizationType = 5;
// Node error codes sent to the framework.
constexpr uint32_t kNodeErrorMotionVectorDomain = 3;
constexpr uint32_t kNodeErrorAlgoInit = 4;
// Hardware versions whose HDR mode differs.
constexpr uint32_t kZorvaVersion70800 = 0x70800;
constexpr uint32_t kZorvaVersion80800 = 0x80800;
// Bit of the algorithm's is-opened answer that says the log file is open.
constexpr uint8_t kLogOpenedBit = 1u;

}  // namespace

// The instance and log steps call through the function pointers in m_algoLib, so loading has to
// come before InitializeLib.
uint32_t ZubEISV3Node::LoadLib() { return m_algoLib.Load(Identifier(), m_identity.m_hSession); }

uint32_t ZubEISV3Node::UnLoadLib() { return m_algoLib.Unload(Identifier()); }

void ZubEISV3Node::BuildAlgoLogFileName(char* name, size_t size, const ZUBDateTime& dt, uint32_t exposureIndex) const {
    const ZubEISSensorData& camera = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
    // The year field counts from 1900 and the month field from 0, so 100 and 0 print as 2000 and
    // 01. The exposure index keeps names apart when several logs are created with one shared time
    // stamp.
    ZubNodeUtils::SNPrintF(name, size, "VID_%04d%02d%02d_%02d%02d%02d_%s_Exp_%d_%dx%d", dt.year + 1900, dt.month + 1,
                           dt.dayOfMonth, dt.hours, dt.minutes, dt.seconds, m_identity.m_nodeName, exposureIndex,
                           camera.outputSize.width, camera.outputSize.height);
}

// Takes the geometry from the sensor caps tag and stores it in the current camera's entry;
// ReadLinkedCamerasGeometry uses each camera's own configuration instead.
void ZubEISV3Node::ReadSingleCameraGeometry() {
    ZubEISSensorData& camera = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
    ReadFrameworkValue({0, kSensorOrientationTag, 1}, &camera.mountAngle);
    LOG_EIS_INFO_IN(kFnInitializeLib, "%s sensor mount angle %d", Identifier(), camera.mountAngle);
    EISV3SensorCaps caps = {};
    // When the tag cannot be read, the camera keeps the position, orientation and array sizes it
    // had before.
    if (ReadFrameworkValue({0, g_vendorTagId[SensorCapsTagIndex], 1}, &caps)) {
        camera.orientation = caps.orientation;
        camera.position = caps.position;
        camera.activeArraySize = {caps.activeArraySize[0], caps.activeArraySize[1]};
        camera.fullArraySize = {caps.fullArraySize[0], caps.fullArraySize[1]};
    }
    LOG_EIS_INFO_IN(kFnInitializeLib,
                    "%s Sensor camera position %d direction %d Active array dim %dx%d Full sensor array size %dx%d and "
                    "crop from full sensor size %dx%d %dx%d",
                    Identifier(), camera.position, camera.orientation, camera.activeArraySize.width,
                    camera.activeArraySize.height, camera.fullArraySize.width, camera.fullArraySize.height,
                    caps.crop[0], caps.crop[1], caps.crop[2], caps.crop[3]);
    // FillSensorInitData later hands this size to the algorithm as both the distorted and the
    // undistorted input size.
    camera.sensorDimension = {camera.SensorWidth(), camera.SensorHeight()};
    camera.fps = m_stream.m_fps;
}

// Chosen for every camera count other than 1. The second loop bound keeps the index inside the
// camera array if the count is larger, and a count of zero reads nothing.
void ZubEISV3Node::ReadLinkedCamerasGeometry() {
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        ZubEISSensorData& camera = m_cameras.m_perCameraData[i];
        // The fourth field directs the query at this linked camera; the single-camera path leaves
        // it out.
        ReadFrameworkValue({0, kSensorOrientationTag, 1, camera.CameraId()}, &camera.mountAngle);
        LOG_EIS_INFO_IN(kFnInitializeLib, "%s sensor mount angle %d", Identifier(), camera.mountAngle);
        const EISV3CameraConfigHead head = camera.Head();
        camera.orientation = head.orientation;
        camera.position = head.position;
        // Width and height are elements 2 and 3 here, but elements 0 and 1 in the sensor caps, so
        // the indices cannot be carried over from one reader to the other.
        camera.activeArraySize = {head.activeArray[2], head.activeArray[3]};
        camera.fullArraySize = {head.fullArray[2], head.fullArray[3]};
        LOG_EIS_INFO_IN(kFnInitializeLib,
                        "%s Sensor id %d position %d direction %d Active array dim %dx%d Full array %dx%d",
                        Identifier(), i, camera.position, camera.orientation, camera.activeArraySize.width,
                        camera.activeArraySize.height, camera.fullArraySize.width, camera.fullArraySize.height);
        camera.sensorDimension = {camera.SensorWidth(), camera.SensorHeight()};
        camera.fps = m_stream.m_fps;
    }
}

// Clears both kinds of init record and then sets the common fields. It has to run before the other
// steps that write to these records, or their values would be wiped, and after the geometry
// readers, because it uses the frame rate they store.
void ZubEISV3Node::FillCommonInitData() {
    const ZubEISSensorData& current = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
    std::memset(&m_algoInstances.m_isInitDataCommon, 0, sizeof m_algoInstances.m_isInitDataCommon);
    std::memset(m_algoInstances.m_isInitDataSensor, 0, sizeof m_algoInstances.m_isInitDataSensor);
    is_init_data_common_s& c = m_algoInstances.m_isInitDataCommon;
    c.version[0] = kEISV3AlgoMajor;
    c.version[1] = kEISV3AlgoMinor;
    c.is_type = kInitStabilizationType;
    c.operation_mode = m_settings.m_operationMode;
    c.deployment_type = GetDeploymentType();
    // The common record has a single output size, taken from the current camera, even when several
    // cameras are linked.
    c.output_width = current.outputSize.width;
    c.output_height = current.outputSize.height;
    // The field has 16 bits, so only whole rates up to 65535 fit.
    c.fps = static_cast<uint16_t>(current.fps);
    c.virtual_upscale_in_algo = GetDeploymentType() == kEISV3DeploymentVirtualUpscale ? 1 : 0;
    if (c.virtual_upscale_in_algo == 1) LOG_EIS_INFO_IN(kFnInitializeLib, "%s Virtual upscale enabled", Identifier());
    // The setting and the node property must both be non-zero; either one at zero switches this
    // off.
    c.is_ifovc_enabled = (m_settings.m_iFOVCEnabled != 0 && m_properties.m_FOVCEnabled != 0) ? 1 : 0;
    c.is_fd_enabled = m_settings.m_fdInEISEnabled != 0 ? 1 : 0;
    // One more than the frame delay: a delay of 10 gives 11, and no delay gives 1.
    c.buffer_delay = static_cast<uint16_t>(m_lookAhead.m_frameDelay + 1);
}

void ZubEISV3Node::ReadMotionVectorDomainAndHDRMode() {
    is_init_data_common_s& c = m_algoInstances.m_isInitDataCommon;
    uint32_t zirDomain = 0;
    ReadFrameworkValue({0, g_vendorTagId[CVPDISMVDomainTagIndex] | kZubSessionMetadataFlag}, &zirDomain);
    LOG_EIS_OTHER_INFO_IN(kFnInitializeLib, "%s DIS MV Domain from ZIR %d", Identifier(), zirDomain);
    if (zirDomain != m_properties.m_DISMotionVectorDomain) {
        LOG_EIS_OTHER_ERROR_IN(kFnInitializeLib, "%s FATAL!!! ZIR MV Domain is %d but node property is %d",
                               Identifier(), zirDomain, m_properties.m_DISMotionVectorDomain);
        // The mismatch is reported to the framework but does not stop the initialisation. The node
        // property, not the value read from the metadata, is what the algorithm receives below.
        EisNotifyNodeError(m_identity.m_hSession, kNodeErrorMotionVectorDomain);
    }
    c.dis_mv_domain = m_properties.m_DISMotionVectorDomain;
    // Without multi-frame HDR the mode stays 0 from the clearing step. With it, version 0x70800
    // gives 2 under virtual upscale and 0 otherwise, while 0x80800 gives 1 in either deployment.
    if ((GetDeploymentType() == kEISV3DeploymentVirtualUpscale || m_identity.m_zorvaVersion == kZorvaVersion80800) &&
        GetHDRFeatureMode() == kEISV3HDRFeatureModeMultiFrame) {
        c.hdr_mode = m_identity.m_zorvaVersion == kZorvaVersion70800 ? 2 : 1;
    }
}

void ZubEISV3Node::ReadFaceContourVersion() {
    if (m_settings.m_fdInEISEnabled != 1) return;
    if (ReadFrameworkValue({0, g_vendorTagId[ContourVersionTagIndex] | kZubSessionMetadataFlag},
                           &m_features.m_fdContourVersion)) {
        LOG_EIS_INFO_IN(kFnInitializeLib, "%s FD contour version %d", Identifier(), m_features.m_fdContourVersion);
        // Raised only after the version has been read, so the algorithm is not told to use
        // contours of an unknown version. In the other paths the flag keeps the 0 from
        // FillCommonInitData.
        m_algoInstances.m_isInitDataCommon.is_fd_contour_enabled = 1;
    } else {
        LOG_EIS_INFO_IN(kFnInitializeLib, "%s FD contour disabled %d", Identifier(), m_features.m_fdContourVersion);
    }
}

void ZubEISV3Node::SetSensorSwitches() {
    is_init_data_common_s& c = m_algoInstances.m_isInitDataCommon;
    // The settings are disable switches and the record holds enable flags, so each one is
    // inverted: 0 becomes 1, and any other value becomes 0.
    c.is_mag_enabled = m_settings.m_magDisabled == 0 ? 1 : 0;
    c.is_acc_enabled = m_settings.m_accelDisabled == 0 ? 1 : 0;
    c.is_ois_enabled = m_settings.m_oisDisabled == 0 ? 1 : 0;
    c.is_dis_enabled = m_settings.m_disDisabled == 0 ? 1 : 0;
    c.is_gravity_enabled = m_settings.m_gravityDisabled == 0 ? 1 : 0;
    LOG_EIS_INFO_IN(kFnInitializeLib, "%s isInitDataCommon.operation_mode: %d is_dis_enabled = %d is_ois_enabled = %d",
                    Identifier(), c.operation_mode, c.is_dis_enabled, c.is_ois_enabled);
}

// Builds one sensor record per linked camera from the geometry gathered earlier, and marks the
// common record when there is more than one camera.
uint32_t ZubEISV3Node::FillSensorInitData() {
    uint32_t result = kZubSuccess;
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        is_init_data_sensor_s& s = m_algoInstances.m_isInitDataSensor[i];
        const ZubEISSensorData& camera = m_cameras.m_perCameraData[i];
        // This call receives the whole record, so it comes before the assignments below; made
        // later, it could overwrite them or the sampling rate override.
        result = GetVeldariumData(&s, i);
        s.image_sensor_crop = GetSensorAppliedCrop(i);
        s.ife_input_frame_width = camera.sensorDimension.width;
        s.ife_input_frame_height = camera.sensorDimension.height;
        s.ife_input_frame_undistorted_width = camera.sensorDimension.width;
        s.ife_input_frame_undistorted_height = camera.sensorDimension.height;
        s.is_input_frame_width = camera.inputSize.width;
        s.is_input_frame_height = camera.inputSize.height;
        s.sensor_mount_angle = camera.mountAngle;
        s.camera_position = camera.orientation;
        s.optical_center_x = 0.0f;
        s.optical_center_y = 0.0f;
        LOG_EIS_VERBOSE_IN(
            kFnInitializeLib,
            "%s Sensor id %d, sensor dim [%d %d] frame dim [%d %d %d %d], crop info [%d %d %d %d], binning H "
            "%d V %d applied sensor crop [%f %f %f %f %f %f]",
            Identifier(), i, camera.sensorDimension.width, camera.sensorDimension.height, camera.inputSize.width,
            camera.inputSize.height, camera.outputSize.width, camera.outputSize.height, camera.SensorModeCrop(0),
            camera.SensorModeCrop(1), camera.SensorModeCrop(2), camera.SensorModeCrop(3), camera.BinningH(),
            camera.BinningV(), static_cast<double>(s.image_sensor_crop.fullWidth),
            static_cast<double>(s.image_sensor_crop.fullHeight), static_cast<double>(s.image_sensor_crop.windowWidth),
            static_cast<double>(s.image_sensor_crop.windowHeight), static_cast<double>(s.image_sensor_crop.windowLeft),
            static_cast<double>(s.image_sensor_crop.windowTop));
        if (m_settings.m_oisDisabled == 1) {
            LOG_EIS_VERBOSE_IN(kFnInitializeLib,
                               "%s Override ois_freq for force disable case:prev ois_frq: %d for index = %d",
                               Identifier(), s.tuning.ois_sampling_rate, i);
            // Cleared only after the message above, which prints the rate being replaced.
            s.tuning.ois_sampling_rate = 0;
        }
    }
    // This changes the common record, so the algorithm instances must be created after this method
    // has run.
    if (m_cameras.m_numLinkedCameras > 1) m_algoInstances.m_isInitDataCommon.is_sat_enabled = 1;
    // The last camera's tuning result decides.
    return result;
}

// Creates only the instances that are missing, so a repeated call keeps existing handles. It stops
// at the first failure: if instance 0 succeeds and instance 1 fails, handle 0 stays set and the
// next attempt starts again at instance 1.
uint32_t ZubEISV3Node::CreateAlgoInstances() {
    for (uint32_t i = 0; i < m_algoInstances.m_numAlgoInstances && i < kEISV3MaxExposures; ++i) {
        if (m_algoInstances.m_phEIS3Handles[i] != nullptr) continue;
        // Every instance gets the same common and sensor records; what differs between exposures
        // here is the slot that receives the handle.
        if (m_algoLib.m_eis3Initialize(&m_algoInstances.m_phEIS3Handles[i], &m_algoInstances.m_isInitDataCommon,
                                       m_algoInstances.m_isInitDataSensor, m_cameras.m_numLinkedCameras) != 0) {
            // The slot is cleared in case the library wrote to it before failing; a leftover value
            // would make the next attempt skip this instance.
            m_algoInstances.m_phEIS3Handles[i] = nullptr;
            LOG_EIS_ERROR_IN(kFnInitializeLib, "%s Algorithm Init Failed for exposure type: %d", Identifier(),
                             Index2ExposureType(i));
            EisNotifyNodeError(m_identity.m_hSession, kNodeErrorAlgoInit);
            return kZubFailed;
        }
    }
    return kZubSuccess;
}

// A failure for one exposure does not end the loop as it does in CreateAlgoInstances: the
// remaining logs are still attempted, and the failure is returned at the end.
uint32_t ZubEISV3Node::CreateAlgoLogs() {
    uint32_t result = kZubSuccess;
    ZUBDateTime dateTime = {};
    // Read once before the loop, so the logs of all exposures carry the same time in their names.
    ZubNodeUtils::GetDateTime(&dateTime);
    for (uint32_t i = 0; i < m_algoInstances.m_numAlgoInstances && i < kEISV3MaxExposures; ++i) {
        eis_log_init_data_s init = {};
        // The log utility gets pointers to the node's own init records, which must therefore be
        // complete before this call.
        init.common = &m_algoInstances.m_isInitDataCommon;
        init.sensors = m_algoInstances.m_isInitDataSensor;
        init.num_sensors = m_cameras.m_numLinkedCameras;
        init.dump_flags = m_settings.m_dumpFlags;
        BuildAlgoLogFileName(init.file_name, sizeof init.file_name, dateTime, i);
        if (m_algoLib.m_eisUtilsLogInit(&m_algoInstances.m_algoLogHandles[i], &init) != 0) {
            LOG_EIS_ERROR_IN(kFnInitializeLib, "%s EISV3 Algorithm Init log utility Failed", Identifier());
            result = kZubFailed;
        }
    }
    return result;
}

uint32_t ZubEISV3Node::ReopenClosedAlgoLogs() {
    uint32_t result = kZubSuccess;
    ZUBDateTime dateTime = {};
    ZubNodeUtils::GetDateTime(&dateTime);
    for (uint32_t i = 0; i < m_algoInstances.m_numAlgoInstances && i < kEISV3MaxExposures; ++i) {
        // Exposures without a log handle are passed over without error, so this can run when no
        // logs were created.
        if (m_algoInstances.m_algoLogHandles[i] == nullptr) continue;
        uint8_t isOpened = 0;
        const bool queryFailed = m_algoLib.m_eisUtilsLogIsOpened(m_algoInstances.m_algoLogHandles[i], &isOpened) != 0;
        // A failed query is treated like an open file: nothing is opened and the result stays
        // unchanged. Only the lowest bit counts, so an answer of 3 means open and 2 means closed.
        if (queryFailed || (isOpened & kLogOpenedBit) != 0) continue;
        char name[kLogFileNameSize];
        // The name carries the time of reopening, so the new file is named differently from the
        // earlier one unless both fall within the same second.
        BuildAlgoLogFileName(name, sizeof name, dateTime, i);
        if (m_algoLib.m_eisUtilsLogOpen(m_algoInstances.m_algoLogHandles[i], name) != 0) {
            LOG_EIS_ERROR_IN(kFnInitializeLib, "%s EISV3 Algorithm re-open log utility Failed", Identifier());
            result = kZubFailed;
        }
    }
    return result;
}

// Runs the initialisation in a fixed order: camera geometry, common record, the steps that extend
// it, sensor records, then the instances that receive the finished records, and logs last. A
// failure in the sensor records or the instances skips the creation steps after it.
uint32_t ZubEISV3Node::InitializeLib() {
    if (m_cameras.m_numLinkedCameras == 1) {
        ReadSingleCameraGeometry();
    } else {
        ReadLinkedCamerasGeometry();
    }
    FillCommonInitData();
    ReadMotionVectorDomainAndHDRMode();
    ReadFaceContourVersion();
    SetSensorSwitches();
    uint32_t result = FillSensorInitData();
    if (result == kZubSuccess) result = CreateAlgoInstances();
    // Without dump flags no log handles are created here, and the log methods below do nothing for
    // a null handle.
    if (result == kZubSuccess && m_settings.m_dumpFlags != 0) result = CreateAlgoLogs();
    // With every write flushed, log files the library closed are opened again.
    if (m_settings.m_outputDumpForceFlush != 0 && ReopenClosedAlgoLogs() != kZubSuccess) result = kZubFailed;
    return result;
}

uint32_t ZubEISV3Node::OpenLib() {
    // An anchor id outside the handle array falls back to 0, so the lookups below stay in range.
    const uint32_t anchor =
        m_algoInstances.m_anchorAlgoInstanceId < kEISV3MaxExposures ? m_algoInstances.m_anchorAlgoInstanceId : 0;
    if (m_algoInstances.m_phEIS3Handles[anchor] != nullptr) {
        LOG_EIS_INFO("%s got m_phEIS3Handles[m_anchorAlgoInstanceId] %p from EISV3HandleTagId", Identifier(),
                     m_algoInstances.m_phEIS3Handles[anchor]);
        // With a single instance the existing handle is all that is needed, and this method
        // returns without filling the init records. With two or more, InitializeLib creates the
        // others while CreateAlgoInstances leaves the anchor's handle alone.
        if (m_algoInstances.m_numAlgoInstances < 2) return kZubSuccess;
        uint32_t result = InitializeLib();
        if (result != kZubSuccess) LOG_EIS_ERROR("%s couldn't get m_phEIS3Handle", Identifier());
        return result;
    }
    uint32_t result = InitializeLib();
    if (result == kZubSuccess) {
        LOG_EIS_VERBOSE("%s got m_phEIS3Handle %p and updated EISV3HandleTagId", Identifier(),
                        m_algoInstances.m_phEIS3Handles[anchor]);
    } else {
        LOG_EIS_ERROR("%s couldn't get m_phEIS3Handle", Identifier());
    }
    return result;
}

// Opens the log file of one exposure if it is closed. It returns nothing, so a failed opening
// shows up only in the node's messages.
void ZubEISV3Node::AlgoLogFileOpen(uint32_t exposureIndex) {
    if (exposureIndex >= kEISV3MaxExposures) return;
    EisHandle handle = m_algoInstances.m_algoLogHandles[exposureIndex];
    // Without a handle there is no log to open, and both library functions are needed: one to ask
    // for the state, the other to open the file.
    if (handle == nullptr || m_algoLib.m_eisUtilsLogOpen == nullptr || m_algoLib.m_eisUtilsLogIsOpened == nullptr) {
        return;
    }
    uint8_t isOpened = 0;
    // If the state cannot be determined, the file is left as it is rather than opened a second
    // time.
    if (m_algoLib.m_eisUtilsLogIsOpened(handle, &isOpened) != 0 || isOpened != 0) return;
    ZUBDateTime dateTime = {};
    ZubNodeUtils::GetDateTime(&dateTime);
    char name[kLogFileNameSize];
    BuildAlgoLogFileName(name, sizeof name, dateTime, exposureIndex);
    if (m_algoLib.m_eisUtilsLogOpen(handle, name) != 0) {
        LOG_EISX_OTHER_ERROR("%s EISV3 Algorithm re-open log utility Failed", Identifier());
    }
}

void ZubEISV3Node::AlgoLogWrite(const is_input_distortion_correction_s* input,
                                const is_output_distortion_correction_s* output, const is_time_intervals_s* intervals,
                                uint32_t exposureIndex, int flush) {
    // Zeroed so that slots not set below are null. Distortion correction uses slots 1 and 6 and
    // stabilisation uses 2 and 7; the time intervals go into slot 4 for both.
    eis_log_write_data_s data = {};
    data.pointers[1] = input;
    data.pointers[4] = intervals;
    data.pointers[6] = output;
    AlgoLogWrite(data, exposureIndex, flush);
}

void ZubEISV3Node::AlgoLogWrite(const is_input_stabilize_s* input, const is_output_stabilize_s* output,
                                const is_time_intervals_s* intervals, uint32_t exposureIndex, int flush) {
    eis_log_write_data_s data = {};
    data.pointers[2] = input;
    data.pointers[4] = intervals;
    data.pointers[7] = output;
    // The argument type selects the overload that takes packed data, where handle checks, writing
    // and flushing are done for both kinds of record.
    AlgoLogWrite(data, exposureIndex, flush);
}

void ZubEISV3Node::AlgoLogWrite(const eis_log_write_data_s& data, uint32_t exposureIndex, int flush) {
    // The index is tested before it is used on the handle array; an exposure without a log drops
    // the data silently.
    if (exposureIndex >= kEISV3MaxExposures || m_algoInstances.m_algoLogHandles[exposureIndex] == nullptr) return;
    EisHandle handle = m_algoInstances.m_algoLogHandles[exposureIndex];
    // A failed write is only logged, and a requested flush is still attempted afterwards.
    if (m_algoLib.m_eisUtilsLogWrite(handle, &data) != 0) {
        LOG_EISX_OTHER_ERROR("%s m_eisUtilsLogWrite() failed", Identifier());
    }
    // Either the caller or the force-flush setting can ask for a flush. With flush at 0 and the
    // setting at 0 the library's flush is not called at all, because the second half of the
    // condition is never evaluated.
    if ((flush != 0 || m_settings.m_outputDumpForceFlush != 0) && m_algoLib.m_eisUtilsLogFlush(handle) != 0) {
        LOG_EISX_ERROR("%s m_eisUtilsLogFlush() failed", Identifier());
    }
}
