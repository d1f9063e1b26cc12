// Motion sensors: registration of the data sources, the time windows of a request, the fenced
// sample dependencies and the copying of samples into the algorithm's arrays.
#include <cinttypes>
#include <cmath>

#include "node/eisv3bytes.h"
#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

// Passed as the report rate of the gyro, accel, mag and gravity sources; OIS registers with 0
// instead.
constexpr uint32_t kSensorReportWord = 10000;

// Time bases: the Vtempo counter runs at 19.2 MHz; OIS counts nanoseconds.
uint64_t MicrosecondsToTicks(uint64_t us) { return static_cast<uint64_t>(static_cast<double>(us * 1000) * 0.0192); }
// A tick count whose time in nanoseconds does not fit 64 bits has no time in microseconds:
// false, and *us untouched.
bool TicksToMicroseconds(uint64_t ticks, uint64_t* us) {
    // One tick lasts about 52.08 ns, so 19200 ticks give 1,000,000 ns and the caller receives 1000
    // us.
    const double ns = (static_cast<double>(ticks) * 1e9) / 1.92e7;
    // The limit is 2^64, reached at roughly 3.54e17 ticks. Converting a larger double to
    // `uint64_t` is undefined in C++, so the test has to come before the cast.
    if (!(ns < 18446744073709551616.0)) return false;
    *us = static_cast<uint64_t>(ns) / 1000;
    return true;
}

// The rows of `kTexts` are picked by the numeric value of the sensor kind, so their order must
// follow that enum. Most texts are printf formats whose arguments are supplied further down: a
// changed placeholder needs the matching change at the log call. The OIS row differs in `noData`,
// which takes only the identifier and the request id, and the gravity row in `sample`, which takes
// six values.
struct SensorTexts {
    const char* name;
    const char* fenceName;
    const char* gettingInterval;
    const char* noInterval;
    const char* sample;
    const char* noSample;
    const char* noData;
};

// Per sensor kind (gyro, accel, mag, gravity, OIS): texts of the dependency and fill functions.
constexpr SensorTexts kTexts[] = {
    {"gyro", "ZubInternalFence_EISV3_Gyro", "%s Getting gyro interval t1 %" PRIu64 " t2 %" PRIu64 " fence %p",
     "%s Cannot get Gyro interval. Not setting dependency", "%s Gyro x %f y %f z %f ts %" PRIu64 "(tick %" PRIu64 ")",
     "%s Unable to get gyro sample from iterator",
     "%s Req %" PRIu64 " unable to get gyro datadataSize %d pGyroDataSource %p hNCSDataHandle %p"},
    {"accel", "ZubInternalFence_EISV3_Accel", "%s Getting accel interval t1 %" PRIu64 " t2 %" PRIu64 " fence %p",
     "%s Cannot get accel interval. Not setting dependency", "%s Accel x %f y %f z %f ts %" PRIu64 "(tick %" PRIu64 ")",
     "%s Unable to get Accelerometer sample from iterator",
     "%s Unable to get accel data %" PRIu64 " dataSize %d pGyroDataSource %p hNCSDataHandle %p"},
    {"mag", "ZubInternalFence_EISV3_Mag", "%s Getting mag interval t1 %" PRIu64 " t2 %" PRIu64 " fence %p",
     "%s Cannot get Mag interval. Not setting dependency", "%s Mag x %f y %f z %f ts %" PRIu64 "(tick %" PRIu64 ")",
     "%s Unable to get Magnetometer sample from iterator",
     "%s Unable to get mag data %" PRIu64 " dataSize %d pGyroDataSource %p hNCSDataHandle %p"},
    {"gravity", "ZubInternalFence_EISV3_Gravity", "%s Getting gravity interval t1 %" PRIu64 " t2 %" PRIu64 " fence %p",
     "%s Cannot get Gravity interval. Not setting dependency",
     "%s Gravity x %f y %f z %f lx %f ly %f lz %f ts %" PRIu64 "(tick %" PRIu64 ")",
     "%s Unable to get Gravity sample from iterator",
     "%s Unable to get gravity data %" PRIu64 " dataSize %d pGyroDataSource %p hNCSDataHandle %p"},
    {"ois", "ZubInternalFence_EISV3_Ois", "%s Getting ois interval t1 %" PRIu64 " t2 %" PRIu64 " fence %p",
     "%s Cannot get Ois interval. Not setting dependency", "%s OIS x %f y %f z %f w %f ts %" PRIu64 "(tick %" PRIu64 ")",
     "%s Unable to get ois sample from iterator", "%s Unable to get OIS data %" PRIu64},
};

using EisBytes::F32At;
using EisBytes::I64At;
using EisBytes::U64At;

// A request for the samples of a window given in microseconds, in the time base of the source.
ZubDataRequest WindowRequest(ZubDataRequestType type, bool ois, const samples_times_s& window) {
    // Zero-initialised, so the fence, status, item index and data handle start out empty and
    // callers set only what their request type needs. A window start of 1000 us becomes 1,000,000
    // ns for OIS and about 19200 ticks for the other sensors.
    ZubDataRequest request = {};
    request.size = sizeof request;
    request.requestType = type;
    request.windowStart = ois ? window.start * 1000 : MicrosecondsToTicks(window.start);
    request.windowEnd = ois ? window.end * 1000 : MicrosecondsToTicks(window.end);
    return request;
}

// A gyroscope window whose start is not below its end cannot be asked for.
bool ValidateEISTimeInterval(const char* identifier, const samples_times_s& window) {
    // Equal bounds are refused as well: 5000 to 5000 is an empty window.
    if (window.start < window.end) return true;
    LOG_EISX_OTHER_ERROR("%s Invalid gyro time window:%" PRIu64 " %" PRIu64, identifier, window.start, window.end);
    return false;
}

// The values and framework timestamp of one sample item, by the layout of its kind.
uint64_t DecodeSample(EISV3SensorKind kind, const uint8_t* p, sample_data_s* s) {
    // The offsets are the byte layout of each source's item, so they must change together with
    // that layout. Values a kind does not carry keep what the caller put in `s`; the caller passes
    // a zeroed sample, which lets it check all six values afterwards. The returned stamp is still
    // in the source's own time base: nanoseconds for OIS, ticks for the rest.
    uint64_t stamp = 0;
    switch (kind) {
        case EISV3SensorKind::Gyro:
        case EISV3SensorKind::Accel:
            // Three floats fill bytes 0 to 11 and the 64-bit stamp starts at 16; bytes 12 to 15
            // are not read.
            s->data[0] = F32At(p, 0);
            s->data[1] = F32At(p, 4);
            s->data[2] = F32At(p, 8);
            s->data[3] = 0.0;
            stamp = U64At(p, 16);
            break;
        case EISV3SensorKind::Mag:
            // A mag item holds two float triples, and the second is subtracted from the first axis
            // by axis: 50.0 at offset 0 and 12.5 at offset 12 give 37.5. The stamp therefore sits
            // behind both triples, at 24.
            s->data[0] = static_cast<double>(F32At(p, 0) - F32At(p, 12));
            s->data[1] = static_cast<double>(F32At(p, 4) - F32At(p, 16));
            s->data[2] = static_cast<double>(F32At(p, 8) - F32At(p, 20));
            s->data[3] = 0.0;
            stamp = U64At(p, 24);
            break;
        case EISV3SensorKind::Gravity:
            // Gravity is the one kind with six values, which the log text labels x, y, z, lx, ly
            // and lz.
            for (uint32_t k = 0; k < 6; ++k) s->data[k] = F32At(p, 4 * k);
            stamp = U64At(p, 24);
            break;
        case EISV3SensorKind::Ois:
            for (uint32_t k = 0; k < 4; ++k) s->data[k] = F32At(p, 4 * k);
            stamp = U64At(p, 16);
            break;
    }
    return stamp;
}

}  // namespace

uint32_t ZubEISV3Node::RegisterSensor(ZubDataSource* pSource, uint32_t sensorType, uint32_t sensorId, float rate,
                                      uint32_t reportRate) {
    // Folds a missing framework entry and a refused registration into the same `kZubFailed`, so
    // callers need only one test to decide the sensor's availability flag. The source object is
    // passed by pointer and is a member of the node, which gives the later data and unregister
    // calls the same address.
    if (g_ZubNodeInterface.pRegisterDataSource == nullptr) return kZubFailed;
    ZubDataSourceConfig config = {};
    config.size = sizeof config;
    config.sensorType = sensorType;
    config.sensorId = sensorId;
    config.samplingRate = rate;
    config.reportRate = reportRate;
    return g_ZubNodeInterface.pRegisterDataSource(m_identity.m_hSession, pSource, &config) == 0 ? kZubSuccess
                                                                                                : kZubFailed;
}

void ZubEISV3Node::RegisterForSensorDataToNCS() {
    // The handles are overwritten, not destroyed, so this has to run before algorithm instances
    // are created; a handle stored earlier would be lost from the array.
    for (EisHandle& handle : m_algoInstances.m_phEIS3Handles) handle = nullptr;
    struct Row {
        ZubDataSource* source;
        uint32_t* available;
        uint32_t type;
        float rate;
        bool switchedOff;
        const char* zeroRate;
        const char* registered;
        const char* unavailable;
    };
    // Each row ties a source to its availability flag, type, rate and messages, so that one loop
    // serves four sensors. A sensor disabled in the settings gets rate 0 without its frequency
    // being queried. The gyro has no such switch, as the time windows of the algorithm are built
    // around it.
    const Row rows[] = {
        {&m_motion.m_gyroDataSource, &m_motion.m_gyroNCSServiceAvailable, kZubDataSourceGyro,
         GetGyroFrequency(m_cameras.m_currentCameraIndex), false,
         "%s sampling rate for gyro  is 0 , no need to request gyro data!",
         "%s NCS service for gyro registered with %f sampling rate", "%s NCS service for gyro not available"},
        {&m_motion.m_accelDataSource, &m_motion.m_accelNCSServiceAvailable, kZubDataSourceAccel,
         m_settings.m_accelDisabled == 0 ? GetAccelFrequency(m_cameras.m_currentCameraIndex) : 0.0f,
         m_settings.m_accelDisabled != 0, "%s sampling rate for Accel  is 0 , no need to request Accel data!",
         "%s NCS service for Accel registered with %f sampling rate", "%s NCS service for Accel not available"},
        {&m_motion.m_magDataSource, &m_motion.m_magNCSServiceAvailable, kZubDataSourceMag,
         m_settings.m_magDisabled == 0 ? GetMagFrequency(m_cameras.m_currentCameraIndex) : 0.0f,
         m_settings.m_magDisabled != 0, "%s sampling rate for Mag  is 0 , no need to request Mag data!",
         "%s NCS service for mag registered with %f sampling rate", "%s NCS service for mag not available"},
        {&m_motion.m_gravityDataSource, &m_motion.m_gravityNCSServiceAvailable, kZubDataSourceGravity,
         m_settings.m_gravityDisabled == 0 ? GetGravityFrequency(m_cameras.m_currentCameraIndex) : 0.0f,
         m_settings.m_gravityDisabled != 0, "%s sampling rate for gravity  is 0 , no need to request gravity data!",
         "%s NCS service for gravity registered with %f sampling rate", "%s NCS service for gravity not available"},
    };
    for (const Row& row : rows) {
        // A disabled sensor is passed over silently and its flag is left as it was. The dependency
        // code tests the setting as well as the flag, so a disabled sensor is not waited for
        // either way.
        if (row.switchedOff) continue;
        // A rate of 0 means the sensor is not wanted for this camera; it is marked unavailable,
        // but this is not treated as an error.
        if (row.rate == 0.0f) {
            *row.available = 0;
            LOG_EIS_VERBOSE(row.zeroRate, Identifier());
            continue;
        }
        // A failed registration only clears the flag and logs. The loop goes on, so one absent
        // sensor does not keep the others from registering.
        if (RegisterSensor(row.source, row.type, 0, row.rate, kSensorReportWord) == kZubSuccess) {
            *row.available = 1;
            LOG_EIS_INFO(row.registered, Identifier(), static_cast<double>(row.rate));
        } else {
            *row.available = 0;
            LOG_EIS_ERROR(row.unavailable, Identifier());
        }
    }
}

uint32_t ZubEISV3Node::PrepareStreamOn() {
    // OIS is registered here, once per linked camera, and not with the four shared sensors.
    // Failures are recorded in the per-camera flag and the method still returns success, so a
    // camera without OIS data does not stop the stream from starting.
    if (m_settings.m_oisDisabled != 0) return kZubSuccess;
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        const uint32_t cameraId = m_cameras.m_perCameraData[i].CameraId();
        // Makes a repeated stream-on harmless: a source that is still registered is not registered
        // a second time. `UnregisterOis` clears the flag, after which the next stream-on registers
        // the source again.
        if (m_motion.m_oisNCSServiceAvailable[i] == 1) {
            LOG_EIS_INFO("%s NCS service for ois already registered with %d sensor Id, skip", Identifier(), cameraId);
            continue;
        }
        const float rate = GetOisFrequency(i);
        if (rate == 0.0f) {
            m_motion.m_oisNCSServiceAvailable[i] = 0;
            LOG_EIS_VERBOSE("%s OIS Freq is 0 from veldraium, no need to request data from NCS!", Identifier());
            continue;
        }
        // Unlike the shared sensors, which pass sensor id 0, each OIS source is bound to the id of
        // its own camera.
        if (RegisterSensor(&m_motion.m_oisDataSource[i], kZubDataSourceOis, cameraId, rate, 0) == kZubSuccess) {
            m_motion.m_oisNCSServiceAvailable[i] = 1;
            LOG_EIS_INFO("%s NCS service for ois registered with %d sensor Id", Identifier(), cameraId);
        } else {
            m_motion.m_oisNCSServiceAvailable[i] = 0;
            LOG_EIS_INFO("%s NCS service for ois not available", Identifier());
        }
    }
    return kZubSuccess;
}

uint32_t ZubEISV3Node::UnregisterOis() {
    uint32_t result = kZubSuccess;
    if (m_settings.m_oisDisabled != 0) return result;
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        // Sources that were never registered, or were already unregistered, are skipped, so the
        // method can run at stream-off and again during the full teardown.
        if (m_motion.m_oisNCSServiceAvailable[i] != 1) continue;
        LOG_EIS_VERBOSE("%s Ois DataSource %p", Identifier(), static_cast<void*>(&m_motion.m_oisDataSource[i]));
        if (g_ZubNodeInterface.pUnregisterDataSource != nullptr) {
            result = static_cast<uint32_t>(
                g_ZubNodeInterface.pUnregisterDataSource(m_identity.m_hSession, &m_motion.m_oisDataSource[i]));
        }
        // Cleared so that `SetNCSDependency` stops asking this camera's source for data and
        // `PrepareStreamOn` may register it anew.
        m_motion.m_oisNCSServiceAvailable[i] = 0;
    }
    return result;
}

uint32_t ZubEISV3Node::UnregisterNCSSensor() {
    auto unregister = [this](ZubDataSource* source) -> uint32_t {
        if (g_ZubNodeInterface.pUnregisterDataSource == nullptr) return kZubFailed;
        return static_cast<uint32_t>(g_ZubNodeInterface.pUnregisterDataSource(m_identity.m_hSession, source));
    };
    if (m_motion.m_gyroNCSServiceAvailable == 1) {
        LOG_EIS_VERBOSE("%s Gyro DataSource %p", Identifier(), static_cast<void*>(&m_motion.m_gyroDataSource));
        unregister(&m_motion.m_gyroDataSource);
    }
    // OIS keeps one flag and one source per camera, so its teardown is delegated; its result does
    // not affect the sensors that follow.
    UnregisterOis();
    if (m_motion.m_magNCSServiceAvailable == 1) {
        LOG_EIS_VERBOSE("%s Magnetometer DataSource %p", Identifier(), static_cast<void*>(&m_motion.m_magDataSource));
        unregister(&m_motion.m_magDataSource);
    }
    if (m_motion.m_accelNCSServiceAvailable == 1) {
        LOG_EIS_VERBOSE("%s Accelerometer DataSource %p", Identifier(),
                        static_cast<void*>(&m_motion.m_accelDataSource));
        unregister(&m_motion.m_accelDataSource);
    }
    if (m_motion.m_gravityNCSServiceAvailable == 1) {
        LOG_EIS_VERBOSE("%s Gravity DataSource %p", Identifier(), static_cast<void*>(&m_motion.m_gravityDataSource));
        return unregister(&m_motion.m_gravityDataSource);
    }
    return m_motion.m_gravityNCSServiceAvailable;
}

uint32_t ZubEISV3Node::GetTimeInterval(uint64_t requestId, uint32_t cameraIndex, is_time_intervals_s* pIntervals,
                                       frame_times_s* pTimes, uint32_t exposureIndex) {
    // Both indexes are used for fixed-size arrays below, so they are checked before anything is
    // read.
    if (exposureIndex >= kEISV3MaxExposures || cameraIndex >= kEISV3MaxLinkedCameras) return kZubFailed;
    const uint32_t exposureType = Index2ExposureType(exposureIndex);
    // With a single linked camera the values are looked up under the wildcard id; with several,
    // the id must be exact or one camera would get the timing of another.
    const uint32_t cameraId =
        m_cameras.m_numLinkedCameras == 1 ? kZubAnyCamera : m_cameras.m_perCameraData[cameraIndex].CameraId();
    const uint32_t marker = InputMarker();

    // The request's values for the camera; a missing duration, exposure or skew counts as 0.
    const auto at = [&](uint32_t tag) { return EisValueAt{requestId, tag | marker, 2, cameraId}; };
    const void* pTimestamp = FrameworkValue(at(g_vendorTagId[VtempoTimestampTagIndex]), sizeof(uint64_t));
    int64_t duration = 0, exposure = 0, skew = 0;
    ReadFrameworkValue(at(kSensorFrameDurationTag), &duration);
    ReadFrameworkValue(at(kSensorExposureTimeTag), &exposure);
    ReadFrameworkValue(at(kSensorRollingShutterSkewTag), &skew);
    // Without the timestamp no window can be placed in time, so this is the one missing value that
    // fails the call. The other three were preset to 0 and stay so when their tags are absent.
    if (pTimestamp == nullptr) {
        LOG_EIS_ERROR("%s Req %" PRIu64 " Can not get time interval result %d timestampInfo %p", Identifier(), requestId,
                      1, pTimestamp);
        return kZubFailed;
    }
    const uint64_t timestamp = U64At(pTimestamp);
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " Vtempo timestamp(ns) %" PRIu64 " Frame Duration(ns) %" PRId64
                    " Sensor Exposure time(ns) %" PRId64 " Rolling shutter skew in ms %d",
                    Identifier(), requestId, timestamp, duration, exposure, static_cast<int>(skew / 1000));

    // The framework's values are in nanoseconds and the algorithm works in microseconds. The
    // division truncates: a frame duration of 33,333,333 ns becomes 33333 us.
    frame_times_s times = {};
    times.sof = timestamp / 1000;
    times.frame_duration = static_cast<int32_t>(duration / 1000);
    times.exposure_time = static_cast<int32_t>(exposure / 1000);
    times.sensor_rolling_shutter_skew = static_cast<int32_t>(skew / 1000);
    // The request's own record: the short exposure's start of frame follows the long exposure
    // of the same request, whatever other requests compute meanwhile.
    frame_times_s* frameTimes = m_requests.FrameTimes(requestId);
    // With one exposure input the times are simply recorded. With more, the HDR mode decides what
    // is adjusted, and whether that happens before or after the record is written.
    if (m_stream.m_numMFHDRExposureInputs > 1) {
        if (m_features.m_hdrFeatureMode == kEISV3HDRFeatureModeMultiFrame) {
            // In multi-frame HDR one output frame spans all of its exposures: two inputs at 33333
            // us each give 66666 us. This is done before the record is stored, so the record holds
            // the longer duration too.
            times.frame_duration *= static_cast<int32_t>(m_stream.m_numMFHDRExposureInputs);
        }
        // Stored before the staggered adjustment below, so the record keeps the start of frame as
        // reported by the sensor; only the copy handed to the algorithm and to `pTimes` is
        // shifted.
        frameTimes[exposureType] = times;
        if (m_features.m_hdrFeatureMode == kEISV3HDRFeatureModeStaggered && exposureType == ExposureShort) {
            // Reads the long exposure's entry, so the long exposure of a request must be processed
            // before its short one. With a long start of 1,000,000 us and a short exposure of 5000
            // us, the short start becomes 1,005,000 us.
            times.sof = frameTimes[ExposureLong].sof + static_cast<uint64_t>(times.exposure_time);
            LOG_EIS_VERBOSE("%s sHDR: Updated short sof:(us) %" PRIu64 " long sof : (us) %" PRIu64
                            " short exposure : (us) %d",
                            Identifier(), times.sof, frameTimes[ExposureLong].sof, times.exposure_time);
        }
    } else {
        frameTimes[exposureType] = times;
    }

    // A caller that passes null wants just the frame times and needs no algorithm instance.
    // Otherwise the instance for this exposure computes the windows from `times`, so the
    // adjustments above must be complete by now.
    if (pIntervals != nullptr) {
        if (m_algoLib.m_eis3GetTimeInterval == nullptr ||
            m_algoLib.m_eis3GetTimeInterval(m_algoInstances.m_phEIS3Handles[exposureIndex], &times, cameraIndex,
                                            pIntervals) != 0) {
            LOG_EIS_ERROR("%s Cannot get Gyro interval", Identifier());
            return kZubFailed;
        }
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " Requested time window (us) %" PRIu64 " %" PRIu64
                        " ois time window (us) %" PRIu64 " %" PRIu64 " ifovc time window (us) %" PRIu64 " %" PRIu64
                        " accel time window (us) %" PRIu64 " %" PRIu64 ", inputs sof %" PRIu64
                        ", frame time %d, exp time %d, sensor_rolling_shutter_skew %d",
                        Identifier(), requestId, pIntervals->gyro.start, pIntervals->gyro.end, pIntervals->ois.start,
                        pIntervals->ois.end, pIntervals->ifovc.start, pIntervals->ifovc.end, pIntervals->acc.start,
                        pIntervals->acc.end, times.sof, times.frame_duration, times.exposure_time,
                        times.sensor_rolling_shutter_skew);
        // Of the returned windows only the gyro's is validated. On failure `pTimes` is left
        // unwritten, although the request's record has already been updated.
        if (!ValidateEISTimeInterval(Identifier(), pIntervals->gyro)) return kZubFailed;
    }
    if (pTimes != nullptr) *pTimes = times;
    return kZubSuccess;
}

// Makes a request wait for its samples: it merges the windows of all exposures, creates a fence,
// asks the source to signal it for that window and adds it to the request's dependency record.
// `pInfo` is used without a check; `SetNCSDependency` has tested it.
uint32_t ZubEISV3Node::SetSensorDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex, SensorKind kind) {
    const SensorTexts& texts = kTexts[static_cast<uint32_t>(kind)];
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    const uint64_t requestId = pInfo->frameNum;
    is_time_intervals_s intervals[kEISV3MaxExposures] = {};
    // An inverted start value, so the first exposure's window replaces both ends. Windows of 1000
    // to 5000 and 3000 to 8000 merge to 1000 to 8000.
    samples_times_s window = {UINT64_MAX, 0};
    const uint32_t exposures = m_algoInstances.m_numAlgoInstances < kEISV3MaxExposures
                                   ? m_algoInstances.m_numAlgoInstances
                                   : kEISV3MaxExposures;
    for (uint32_t e = 0; e < exposures; ++e) {
        if (GetTimeInterval(requestId, cameraIndex, &intervals[e], nullptr, e) != kZubSuccess) {
            LOG_EIS_ERROR(texts.noInterval, Identifier());
            return kZubFailed;
        }
        // Mag and gravity have no choice of their own here and use the gyro window.
        const samples_times_s& w = kind == SensorKind::Ois     ? intervals[e].ois
                                   : kind == SensorKind::Accel ? intervals[e].acc
                                                               : intervals[e].gyro;
        if (w.start < window.start) window.start = w.start;
        if (w.end > window.end) window.end = w.end;
    }
    // With no algorithm instance the loop did not run and the start is still the maximum;
    // resetting it gives the window 0 to 0 rather than an inverted one.
    if (exposures == 0) window.start = 0;

    ZubFence fence = nullptr;
    if (g_ZubNodeInterface.pCreateFence == nullptr ||
        g_ZubNodeInterface.pCreateFence(m_identity.m_hSession, texts.fenceName, &fence) != 0) {
        LOG_EIS_ERROR("%s Create fence Failed on creation %p", Identifier(), fence);
        return kZubFailed;
    }
    ZubDataSource* pSource = SensorSource(kind, cameraIndex);
    ZubDataRequest request = WindowRequest(kZubDataRequestFenced, kind == SensorKind::Ois, window);
    request.hFence = fence;
    // Preset to failure: if the framework has no `pGetData`, or the call leaves the status alone,
    // the fence is not added and the request does not wait on it.
    request.status = 1;
    LOG_EIS_VERBOSE(texts.gettingInterval, Identifier(), request.windowStart, request.windowEnd, fence);
    if (g_ZubNodeInterface.pGetData != nullptr) {
        g_ZubNodeInterface.pGetData(m_identity.m_hSession, pSource, &request, nullptr);
    }

    // The dependency record holds a fixed number of fences; a full record refuses the dependency.
    const bool roomForFence = pDependency != nullptr && pDependency->fenceCount < kZubMaxDependentFences;
    if (request.status == 0 && roomForFence) {
        // From here the fence belongs to the dependency record, so this path does not release it.
        // The count goes up only after both entries of the slot are written.
        pDependency->fences[pDependency->fenceCount] = fence;
        pDependency->pIsFenceSignaled[pDependency->fenceCount] = nullptr;
        ++pDependency->fenceCount;
        return kZubSuccess;
    }
    if (request.status == 0) {
        LOG_EIS_ERROR("%s Dependency record holds %u fences, %s not added", Identifier(), kZubMaxDependentFences,
                      texts.fenceName);
    }
    // Reached whenever the fence did not get into the record; it would leak if it were not
    // released here.
    if (g_ZubNodeInterface.pReleaseFence == nullptr ||
        g_ZubNodeInterface.pReleaseFence(m_identity.m_hSession, fence) != 0) {
        LOG_EIS_ERROR("%s Unable to release the fence %p", Identifier(), fence);
    }
    // A full record leaves the status at 0, which would read as success, so that case is turned
    // into `kZubFailed`.
    return request.status != 0 ? static_cast<uint32_t>(request.status) : kZubFailed;
}

// The camera index matters for the shared sensors too, because `GetTimeInterval` uses it to choose
// whose frame times define the window.
uint32_t ZubEISV3Node::SetGyroDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    return SetSensorDependency(pInfo, cameraIndex, SensorKind::Gyro);
}
uint32_t ZubEISV3Node::SetOisDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    return SetSensorDependency(pInfo, cameraIndex, SensorKind::Ois);
}
uint32_t ZubEISV3Node::SetAccelDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    return SetSensorDependency(pInfo, cameraIndex, SensorKind::Accel);
}
uint32_t ZubEISV3Node::SetMagDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    return SetSensorDependency(pInfo, cameraIndex, SensorKind::Mag);
}
uint32_t ZubEISV3Node::SetGravityDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    return SetSensorDependency(pInfo, cameraIndex, SensorKind::Gravity);
}

uint32_t ZubEISV3Node::SetNCSDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex) {
    if (pInfo == nullptr || cameraIndex >= kEISV3MaxLinkedCameras) return kZubFailed;
    // Gyro goes first and must succeed, and OIS must too where it is registered: their errors end
    // the call. Each sensor takes one slot of the limited fence record, so this order also gives
    // the required sensors the first claim on it.
    uint32_t result = SetGyroDependency(pInfo, cameraIndex);
    if (result != kZubSuccess) return result;
    if (m_settings.m_oisDisabled == 0 && m_motion.m_oisNCSServiceAvailable[cameraIndex] == 1) {
        result = SetOisDependency(pInfo, cameraIndex);
        if (result != kZubSuccess) return result;
    }
    // Accel, mag and gravity are optional: their results are ignored, and the request goes ahead
    // without waiting for a sensor whose dependency could not be set.
    if (m_settings.m_accelDisabled == 0 && m_motion.m_accelNCSServiceAvailable == 1) {
        SetAccelDependency(pInfo, cameraIndex);
    }
    if (m_settings.m_magDisabled == 0 && m_motion.m_magNCSServiceAvailable == 1) SetMagDependency(pInfo, cameraIndex);
    if (m_settings.m_gravityDisabled == 0 && m_motion.m_gravityNCSServiceAvailable == 1) {
        SetGravityDependency(pInfo, cameraIndex);
    }
    return kZubSuccess;
}

// Copies the samples of one window into the caller's array: open the window to get a handle and a
// count, fetch and decode each item, filter, then give the handle back. On failure `num_elements`
// is not touched, so callers must go by the return value.
uint32_t ZubEISV3Node::FillSensorData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes,
                                      SensorKind kind, uint32_t cameraIndex) {
    if (pSamples == nullptr || pTimes == nullptr || pSamples->data == nullptr || cameraIndex >= kEISV3MaxLinkedCameras) {
        return kZubFailed;
    }
    const SensorTexts& texts = kTexts[static_cast<uint32_t>(kind)];
    const bool ois = kind == SensorKind::Ois;
    ZubDataSource* pSource = SensorSource(kind, cameraIndex);
    ZubDataRequest request = WindowRequest(kZubDataRequestWindow, ois, *pTimes);
    uint64_t count = 0;
    ZubDataHandle hData = g_ZubNodeInterface.pGetData != nullptr
                              ? g_ZubNodeInterface.pGetData(m_identity.m_hSession, pSource, &request, &count)
                              : nullptr;
    // The cap bounds the writes below, so the array behind `pSamples->data` must have room for
    // `kEisMaxSamples` entries. Samples beyond the cap are ignored.
    if (count > kEisMaxSamples) count = kEisMaxSamples;
    // An empty window is an error for every sensor but OIS, where a valid handle with no samples
    // passes and ends in success with `num_elements` 0.
    if (hData == nullptr || (count == 0 && !ois)) {
        if (ois) {
            LOG_EIS_ERROR(texts.noData, Identifier(), requestId);
        } else {
            LOG_EIS_ERROR(texts.noData, Identifier(), requestId, static_cast<int>(count), static_cast<void*>(pSource),
                          hData);
        }
        // A handle may have come with a count of 0; it still has to be returned to the source
        // before leaving.
        if (hData != nullptr && g_ZubNodeInterface.pReturnData != nullptr) {
            g_ZubNodeInterface.pReturnData(m_identity.m_hSession, pSource, hData);
        }
        return kZubFailed;
    }
    const bool dump = m_settings.m_overrideSettings.gyroDumpToLog != 0;
    // A sample with a value that is not finite, or a time that cannot be converted, is left
    // out: the algorithm would carry it into every later frame. Kept samples close up.
    uint32_t kept = 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ZubDataRequest item = {};
        item.size = sizeof item;
        item.requestType = kZubDataRequestItem;
        item.itemIndex = i;
        item.hData = hData;
        // `pGetData` needs no null test here, since a non-null `hData` can only have come from it.
        const uint8_t* p =
            static_cast<const uint8_t*>(g_ZubNodeInterface.pGetData(m_identity.m_hSession, pSource, &item, nullptr));
        if (p == nullptr) {
            LOG_EIS_ERROR(texts.noSample, Identifier());
            ++kept;
            continue;
        }
        sample_data_s s = {};
        const uint64_t stamp = DecodeSample(kind, p, &s);
        bool usable = true;
        if (ois) {
            s.ts = stamp / 1000;
        } else {
            usable = TicksToMicroseconds(stamp, &s.ts);
        }
        // All six values are tested whatever the kind; those the kind does not fill are 0 from the
        // initialisation and pass.
        for (uint32_t k = 0; k < 6 && usable; ++k) usable = std::isfinite(s.data[k]);
        if (!usable) {
            ++dropped;
            continue;
        }
        // Values the sample table does not write (5 and 6 but for gravity) stay as they were.
        sample_data_s& entry = pSamples->data[kept++];
        // With 4 written, `data[3]` is overwritten as well: with the fourth value for OIS and with
        // 0 for gyro, accel and mag.
        const uint32_t written = kind == SensorKind::Gravity ? 6 : 4;
        for (uint32_t k = 0; k < written; ++k) entry.data[k] = s.data[k];
        entry.ts = s.ts;
        if (dump) {
            if (kind == SensorKind::Gravity) {
                LOG_EIS_VERBOSE(texts.sample, Identifier(), s.data[0], s.data[1], s.data[2], s.data[3], s.data[4],
                                s.data[5], s.ts, stamp);
            } else if (ois) {
                LOG_EIS_VERBOSE(texts.sample, Identifier(), s.data[0], s.data[1], s.data[2], s.data[3], s.ts, stamp);
            } else {
                LOG_EIS_VERBOSE(texts.sample, Identifier(), s.data[0], s.data[1], s.data[2], s.ts, stamp);
            }
        }
    }
    if (dropped != 0) {
        LOG_EIS_ERROR("%s Req %" PRIu64 " %u of %u %s samples left out, value or time not finite", Identifier(),
                      requestId, dropped, static_cast<uint32_t>(count), texts.name);
    }
    pSamples->num_elements = kept;
    // Done last, because the item pointers read in the loop were obtained through this handle.
    if (g_ZubNodeInterface.pReturnData != nullptr) {
        g_ZubNodeInterface.pReturnData(m_identity.m_hSession, pSource, hData);
    }
    return kZubSuccess;
}

// The shared sensors have one source each, so the wrappers pass camera index 0, which satisfies
// the range check; only `FillOisData` takes the camera from its caller.
uint32_t ZubEISV3Node::FillGyroData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes) {
    return FillSensorData(requestId, pSamples, pTimes, SensorKind::Gyro, 0);
}
uint32_t ZubEISV3Node::FillAccelData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes) {
    return FillSensorData(requestId, pSamples, pTimes, SensorKind::Accel, 0);
}
uint32_t ZubEISV3Node::FillMagData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes) {
    return FillSensorData(requestId, pSamples, pTimes, SensorKind::Mag, 0);
}
uint32_t ZubEISV3Node::FillGravityData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes) {
    return FillSensorData(requestId, pSamples, pTimes, SensorKind::Gravity, 0);
}
uint32_t ZubEISV3Node::FillOisData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes,
                                   uint32_t cameraIndex) {
    return FillSensorData(requestId, pSamples, pTimes, SensorKind::Ois, cameraIndex);
}
