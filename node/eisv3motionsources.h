#pragma once
// The motion-sensor data sources the node registers with the framework's sensor service: one
// each for the gyroscope, accelerometer, magnetometer and gravity, and one OIS source per linked
// camera, with whether each was registered (the service is available for it).
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "platform/zubnodeinterface.h"

enum class EISV3SensorKind : uint32_t { Gyro, Accel, Mag, Gravity, Ois };

struct EISV3MotionSources {
    EISV3MotionSources() {
        m_gyroDataSource.sourceType = kZubDataSourceNone;
        m_accelDataSource.sourceType = kZubDataSourceNone;
        m_magDataSource.sourceType = kZubDataSourceNone;
        m_gravityDataSource.sourceType = kZubDataSourceNone;
        for (ZubDataSource& source : m_oisDataSource) source.sourceType = kZubDataSourceNone;
    }

    // The data source of a kind (for OIS, the camera's own).
    ZubDataSource* Source(EISV3SensorKind kind, uint32_t cameraIndex) {
        switch (kind) {
            case EISV3SensorKind::Gyro: return &m_gyroDataSource;
            case EISV3SensorKind::Accel: return &m_accelDataSource;
            case EISV3SensorKind::Mag: return &m_magDataSource;
            case EISV3SensorKind::Gravity: return &m_gravityDataSource;
            case EISV3SensorKind::Ois: break;
        }
        return &m_oisDataSource[cameraIndex];
    }

    ZubDataSource m_gyroDataSource = {};
    ZubDataSource m_accelDataSource = {};
    ZubDataSource m_magDataSource = {};
    ZubDataSource m_gravityDataSource = {};
    ZubDataSource m_oisDataSource[kEISV3MaxLinkedCameras] = {};
    uint32_t m_gyroNCSServiceAvailable = 0;
    uint32_t m_accelNCSServiceAvailable = 0;
    uint32_t m_magNCSServiceAvailable = 0;
    uint32_t m_gravityNCSServiceAvailable = 0;
    uint32_t m_oisNCSServiceAvailable[kEISV3MaxLinkedCameras] = {};
};
