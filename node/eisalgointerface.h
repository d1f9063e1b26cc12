/*
 * Sets out the binary contract for calling the stabilisation library: packed records and the
 * function pointer types that take them. A common record and an array of per-sensor records go
 * into initialisation, which yields a handle. Each sensor record embeds its tuning input by value,
 * so the converter has to fill that before initialisation. The handle then serves the time
 * interval query, distortion correction and stabilisation, and deinitialisation takes its address.
 * Margin, crop and grid helpers need no handle, and logging has a separate one. Each layout must
 * match the library byte for byte, because nothing converts a record on the way.
 */
#pragma once
// The stabilisation algorithm library's records and functions, as the node and the library
// exchange them (library formats, little-endian, 4-byte packing; offsets checked below).
#include <cstddef>
#include <cstdint>

#include "node/eisv3zerur.h"

#pragma pack(push, 4)

// Size comes before position here, while eis_crop_s puts left and top before width and height. The
// window conversion takes that record and fills this one, so values must move field by field.
struct WindowRegionF_s {
    float fullWidth;
    float fullHeight;
    float windowWidth;
    float windowHeight;
    float windowLeft;
    float windowTop;
};
static_assert(sizeof(WindowRegionF_s) == 24, "window region is 24 bytes");

// One record serves all sensors of an instance, and per-sensor values go into
// is_init_data_sensor_s. Reserved members are spelled out because the compiler's own padding would
// not reproduce each gap.
struct is_init_data_common_s {
    // The number that opens a trailing comment in these records is the field's byte offset from
    // the start of its record.
    uint32_t version[2];                 // 0: 1, 6
    uint32_t reserved8;
    uint32_t is_type;                    // 12
    uint32_t operation_mode;             // 16
    uint32_t deployment_type;            // 20
    uint32_t hdr_mode;                   // 24
    uint32_t output_width;               // 28
    uint32_t output_height;              // 32
    uint16_t fps;                        // 36
    uint8_t virtual_upscale_in_algo;     // 38
    uint8_t split_grid_matrix;           // 39
    uint8_t unify_undistortion_grid;     // 40
    uint8_t is_sat_enabled;              // 41
    uint8_t is_mag_enabled;              // 42
    uint8_t is_acc_enabled;              // 43
    uint8_t is_ois_enabled;              // 44
    uint8_t is_ifovc_enabled;            // 45
    uint8_t is_dis_enabled;              // 46
    // Holds byte 47 open. Without it is_linear_acc_enabled would move to 47 and the four flags
    // after it would each be off by one, while buffer_delay would still be aligned back to 56.
    uint8_t reserved47;
    uint8_t is_linear_acc_enabled;       // 48
    uint8_t is_abs_orientation_enabled;  // 49
    uint8_t is_rel_orientation_enabled;  // 50
    uint8_t is_gravity_enabled;          // 51
    uint8_t is_fd_enabled;               // 52
    uint8_t is_fd_contour_enabled;       // 53
    uint8_t reserved54[2];
    uint16_t buffer_delay;               // 56
    uint16_t reserved58;
    uint32_t dis_mv_domain;              // 60
    uint8_t reserved64[64];
};
static_assert(offsetof(is_init_data_common_s, is_type) == 12, "common init layout");
static_assert(offsetof(is_init_data_common_s, fps) == 36, "common init layout");
static_assert(offsetof(is_init_data_common_s, is_ifovc_enabled) == 45, "common init layout");
static_assert(offsetof(is_init_data_common_s, is_linear_acc_enabled) == 48, "common init layout");
static_assert(offsetof(is_init_data_common_s, is_fd_contour_enabled) == 53, "common init layout");
// Catches a loss that later checks miss. Without reserved54, buffer_delay would land on 54, yet
// alignment would still put dis_mv_domain at 60 and the record would still be 128 bytes.
static_assert(offsetof(is_init_data_common_s, buffer_delay) == 56, "common init layout");
static_assert(offsetof(is_init_data_common_s, dis_mv_domain) == 60, "common init layout");
static_assert(sizeof(is_init_data_common_s) == 128, "common init record is 128 bytes");

// The algorithm's own tuning input, converted from an EIS tuning record (59764 bytes). The node
// reads the sampling rates, the minimal total margin and the grid request, and writes the LDC
// switch and the horizon-levelling override; the leading fields are the library's own.
struct is_tuning_data_s {
    uint32_t tuning_version;             // 0: EIS record version the converter saw (0x0103 .. 0x0106)
    float requested_margin_width;        // 4
    float requested_margin_height;       // 8
    uint32_t frame_delay;                // 12
    float smoothing_strength;            // 16: 0 .. 1
    // Reserved areas are sized as next offset minus own offset, here 116 - 20 = 96 bytes. To name
    // a field inside one, split the area so that the parts still add up, or everything behind it
    // moves.
    uint8_t reserved20[116 - 20];
    // The sampling rates are not one unbroken run: four sit at 116 to 128, then a reserved word at
    // 132, then gravity at 136. Address them by name and not as an array.
    uint32_t gyro_sampling_rate;         // 116
    uint32_t ois_sampling_rate;          // 120
    uint32_t acc_sampling_rate;          // 124
    uint32_t mag_sampling_rate;          // 128
    uint32_t reserved132;
    uint32_t gravity_sampling_rate;      // 136
    uint8_t reserved140[332 - 140];
    float minimal_total_margin;          // 332
    uint8_t reserved336[936 - 336];
    uint32_t ldc_grids_requested;        // 936 (byte 1028 of the per-sensor init data)
    uint32_t ldc_grids_enabled;          // 940 (init byte 1032)
    uint8_t reserved944[58848 - 944];
    uint32_t horizon_level_enable;       // 58848 (init byte 58940)
    float horizon_roll_deg;              // 58852 (init byte 58944)
    uint8_t reserved58856[59764 - 58856];
};
// These checks leave out ldc_grids_enabled and horizon_roll_deg, which are pinned further down
// through their offsets in the per-sensor record.
static_assert(offsetof(is_tuning_data_s, gyro_sampling_rate) == 116, "tuning layout");
static_assert(offsetof(is_tuning_data_s, gravity_sampling_rate) == 136, "tuning layout");
static_assert(offsetof(is_tuning_data_s, minimal_total_margin) == 332, "tuning layout");
static_assert(offsetof(is_tuning_data_s, ldc_grids_requested) == 936, "tuning layout");
static_assert(offsetof(is_tuning_data_s, horizon_level_enable) == 58848, "tuning layout");
static_assert(sizeof(is_tuning_data_s) == 59764, "tuning input is 59764 bytes");

// Initialisation takes an array of these, one element per sensor. With the tuning input inside, an
// element is 92 + 59764 = 59856 bytes, so two sensors already need 119712 bytes; mind the stack
// when placing them.
struct is_init_data_sensor_s {
    // The record holds the addresses of the grids and not the grids themselves, so both must stay
    // valid at least until the initialise call returns.
    const ZeRurWarpGrid_t* ldc_in2out;   // 0
    const ZeRurWarpGrid_t* ldc_out2in;   // 8
    uint32_t calib_domain;               // 16
    WindowRegionF_s image_sensor_crop;   // 20
    uint32_t ife_input_frame_width;      // 44
    uint32_t ife_input_frame_height;     // 48
    uint32_t ife_input_frame_undistorted_width;   // 52
    uint32_t ife_input_frame_undistorted_height;  // 56
    uint32_t is_input_frame_width;       // 60
    uint32_t is_input_frame_height;      // 64
    uint32_t sensor_mount_angle;         // 68
    uint32_t camera_position;            // 72
    float optical_center_x;              // 76
    float optical_center_y;              // 80
    uint8_t reserved84[8];
    is_tuning_data_s tuning;             // 92
};
// Holds only with 8-byte pointers: 8 + 8 + 4 = 20. A 32-bit build would give 12 and stop here.
static_assert(offsetof(is_init_data_sensor_s, image_sensor_crop) == 20, "sensor init layout");
static_assert(offsetof(is_init_data_sensor_s, ife_input_frame_width) == 44, "sensor init layout");
static_assert(offsetof(is_init_data_sensor_s, optical_center_y) == 80, "sensor init layout");
static_assert(offsetof(is_init_data_sensor_s, tuning) == 92, "sensor init layout");
// Adds the place of the tuning record, 92, to the place of the rate within it, 120. A field
// inserted ahead of the tuning record would leave that record's own checks passing but fail this
// one.
static_assert(offsetof(is_init_data_sensor_s, tuning) + offsetof(is_tuning_data_s, ois_sampling_rate) == 212,
              "OIS rate at 212");
// The node addresses the grid request, the LDC switch and the horizon override by their bytes in
// the per-sensor init data.
static_assert(offsetof(is_init_data_sensor_s, tuning) + offsetof(is_tuning_data_s, ldc_grids_requested) == 1028,
              "grid request at init byte 1028");
static_assert(offsetof(is_init_data_sensor_s, tuning) + offsetof(is_tuning_data_s, ldc_grids_enabled) == 1032,
              "LDC switch at init byte 1032");
static_assert(offsetof(is_init_data_sensor_s, tuning) + offsetof(is_tuning_data_s, horizon_level_enable) == 58940,
              "horizon enable at init byte 58940");
static_assert(offsetof(is_init_data_sensor_s, tuning) + offsetof(is_tuning_data_s, horizon_roll_deg) == 58944,
              "horizon roll at init byte 58944");

// Points at the same kinds of record that initialisation takes, and num_sensors tells how many
// elements the sensors array has.
struct eis_log_init_data_s {
    const is_init_data_common_s* common;  // 0
    const is_init_data_sensor_s* sensors; // 8
    uint32_t num_sensors;                 // 16
    uint32_t dump_flags;                  // 20
    uint32_t reserved24;                  // 24
    // Stored inline, so a C string has room for 127 characters and its terminating zero. The
    // record ends at 28 + 128 = 156 bytes; without the 4-byte packing its pointers would round
    // that up to 160.
    char file_name[128];                  // 28
};
static_assert(offsetof(eis_log_init_data_s, file_name) == 28, "log init layout");

struct eis_log_write_data_s {
    // Untyped slots accept the address of any record without a cast, so the compiler cannot notice
    // one placed at the wrong index.
    const void* pointers[11];
};

struct samples_times_s {
    uint64_t start;
    uint64_t end;
};

// Both per-frame inputs embed this record at offset 8, and the time interval query takes it by
// address. Fill it once per frame and use the same values in all three, so that they describe the
// same exposure.
struct frame_times_s {
    uint64_t sof;
    // The durations are signed 32-bit values while sof has 64 bits. Widen before adding them up,
    // because a sum beyond 2147483647 overflows int32_t.
    int32_t frame_duration;
    int32_t exposure_time;
    int32_t sensor_rolling_shutter_skew;
    // Needed for the size: 4-byte packing adds no tail padding up to a multiple of 8, so without
    // this word the record would be 20 bytes and whatever follows it would shift.
    uint32_t reserved;
};
static_assert(sizeof(frame_times_s) == 24, "frame times are 24 bytes");

// Filled by the time interval query for one sensor index. It has ranges for gyro, OIS, iFoVC and
// accelerometer samples, but names none for mag or gravity, which the distortion input also
// accepts.
struct is_time_intervals_s {
    samples_times_s gyro;    // 0
    samples_times_s ois;     // 16
    samples_times_s ifovc;   // 32
    samples_times_s acc;     // 48
    uint8_t reserved[32];
};
static_assert(sizeof(is_time_intervals_s) == 96, "time intervals are 96 bytes");

// Every sensor stream uses this one shape, so the step between samples is 6 * 8 + 8 = 56 bytes
// however many of the six values a sensor supplies.
struct sample_data_s {
    double data[6];
    uint64_t ts;
};
static_assert(sizeof(sample_data_s) == 56, "sample is 56 bytes");

struct _samples_data_s {
    // Borrowed from the caller, so the array has to outlive the call that reads it. The pointee is
    // not const: a const input record protects the pointer but not the samples behind it.
    sample_data_s* data;
    // Counts samples and not bytes. The record carries no capacity, so a count larger than the
    // array cannot be detected from it.
    uint32_t num_elements;
    uint32_t reserved;
};
static_assert(sizeof(_samples_data_s) == 16, "samples record is 16 bytes");

// A number of samples: an array of this length takes 512 * 56 = 28672 bytes.
constexpr uint32_t kEisMaxSamples = 512;

struct MarginRequest {
    float widthMargin;
    float heightMargin;
};

struct eis_margin_query_s {
    // Height precedes width here and in the input pair, whereas MarginRequest starts with the
    // width. Positional initialisers are easy to get wrong: 1920x1080 output is written 1080,
    // 1920.
    uint32_t output_height;        // 0
    uint32_t output_width;         // 4
    uint8_t virtual_upscale;       // 8
    uint8_t reserved9[3];
    uint32_t input_height;         // 12
    uint32_t input_width;          // 16
    MarginRequest requested;       // 20
    MarginRequest minimal_total;   // 28
};
static_assert(sizeof(eis_margin_query_s) == 36, "margin query layout");

// The first 32 bytes (frame id, sensor index, frame times) are laid out as in
// is_input_stabilize_s, which lets the two calls for a frame be matched. The samples, results,
// warp and grid are referenced by address and must remain valid during the call.
struct is_input_distortion_correction_s {
    uint32_t frame_id;                    // 0
    uint32_t sensor_index;                // 4
    frame_times_s frame_times;            // 8
    _samples_data_s gyro;                 // 32
    _samples_data_s mag;                  // 48
    _samples_data_s acc;                  // 64
    _samples_data_s ois;                  // 80
    _samples_data_s fovc;                 // 96
    uint8_t reserved112[48];
    _samples_data_s gravity;              // 160
    // The two result groups are not laid out alike: the contour group has fd_frame_field between
    // its pointer and its reference size. One shared sub-record therefore cannot describe both.
    const void* fd_results;               // 176
    // One declaration, two fields: the width is at 184 and the height at 188. The contour pair
    // below works the same way, at 216 and 220.
    uint32_t fd_ref_width, fd_ref_height; // 184
    uint32_t fd_sensor_index;             // 192
    uint32_t fd_results_size;             // 196
    const void* fd_contour_results;       // 200
    uint64_t fd_frame_field;              // 208
    uint32_t fd_contour_ref_width, fd_contour_ref_height;  // 216
    uint32_t fd_contour_sensor_index;     // 224
    uint32_t fd_contour_size;             // 228
    WindowRegionF_s image_sensor_crop;    // 232
    WindowRegionF_s eis_pre_crop_vIN;     // 256
    WindowRegionF_s eis_pre_crop_vOUT;    // 280
    WindowRegionF_s output_crop_fov;      // 304
    float focus_distance;                 // 328
    float focal_length;                   // 332
    uint32_t has_video_buffer;            // 336
    // Keeps the next pointer on a multiple of 8. Under 4-byte packing the compiler would otherwise
    // place it at 340.
    uint32_t reserved340;
    const ZeRurWarp_t* pre_eis_transform_margins_reduction;  // 344
    const void* distortion_correction_grid;                  // 352
};
static_assert(offsetof(is_input_distortion_correction_s, gravity) == 160, "distortion input layout");
static_assert(offsetof(is_input_distortion_correction_s, image_sensor_crop) == 232, "distortion input layout");
// Together with the check at 232 this fixes the size of the four windows in between: 232 + 4 * 24
// = 328.
static_assert(offsetof(is_input_distortion_correction_s, focus_distance) == 328, "distortion input layout");
static_assert(offsetof(is_input_distortion_correction_s, pre_eis_transform_margins_reduction) == 344,
              "distortion input layout");
static_assert(sizeof(is_input_distortion_correction_s) == 360, "distortion input is 360 bytes");

// Reached through a pointer in is_input_stabilize_s, and itself pointing to the vector data, so
// both levels must stay valid for the stabilise call.
struct dis_motion_vectors_s {
    ZeRurWarpMatrices_t alignment_matrix;  // 0
    uint8_t reserved36[36];
    uint32_t image_width;                  // 72
    uint32_t image_height;                 // 76
    uint32_t buff_size_bytes;              // 80
    uint32_t reserved84;
    const void* buff;                      // 88
};
// Also pins the size of the matrix type, which is defined elsewhere: 88 minus 36 reserved bytes
// and four 4-byte words leaves 36.
static_assert(offsetof(dis_motion_vectors_s, buff) == 88, "DIS motion vectors layout");

struct is_input_stabilize_s {
    uint32_t frame_id;                     // 0
    uint32_t sensor_index;                 // 4
    frame_times_s frame_times;             // 8
    const ZeRurWarp_t* spatial_alignment;  // 32
    const dis_motion_vectors_s* dis_motion_vectors;  // 40
    // A full 32-bit word, unlike the one-byte has_output flags of the output records.
    uint32_t has_video_buffer;             // 48
    uint32_t reserved52;
};
static_assert(offsetof(is_input_stabilize_s, has_video_buffer) == 48, "stabilisation input layout");

struct is_output_distortion_correction_s {
    uint32_t frame_id;                                   // 0
    uint32_t reserved4;
    ZeRurWarpGrid_t distortion_correction_grid;          // 8
    ZeRurWarpMatrices_t alignment_matrix_domain_undistorted;  // 48
    uint8_t reserved84[372 - 84];
    uint32_t ois_mode;                                   // 372
    uint8_t reserved376[704 - 376];
    // Only this byte carries the flag. Reading it as a 32-bit word would take in the three
    // reserved bytes, which also bring the record to 708 bytes.
    uint8_t has_output;                                  // 704
    uint8_t reserved705[3];
};
static_assert(offsetof(is_output_distortion_correction_s, distortion_correction_grid) == 8, "dist output layout");
static_assert(offsetof(is_output_distortion_correction_s, ois_mode) == 372, "dist output layout");
static_assert(offsetof(is_output_distortion_correction_s, has_output) == 704, "dist output layout");

// Has the distortion grid and the matrix as separate members, the same two types that the
// single-grid conversion takes as its first inputs.
struct is_output_stabilize_s {
    uint32_t frame_id;                        // 0
    uint32_t reserved4;
    ZeRurWarpGrid_t distortion_grid;          // 8
    ZeRurWarpMatrices_t stabilization_matrix; // 48
    // Starts at 84, which is not a multiple of 8; the 4-byte packing permits that.
    ZeRurWarpGrid_t stabilization_grid;       // 84
    uint8_t reserved124[40];
    ZeRurWarpMatrices_t gyro_alignment_matrix;  // 164
    uint8_t reserved200[76];
    uint8_t has_output;                       // 276
    uint8_t reserved277[3];
};
// With a 36-byte matrix this pins the grid type at 84 - 8 - 36 = 40 bytes, so a change to either
// outside type breaks the build here instead of shifting fields silently.
static_assert(offsetof(is_output_stabilize_s, stabilization_grid) == 84, "stab output layout");
static_assert(offsetof(is_output_stabilize_s, gyro_alignment_matrix) == 164, "stab output layout");
static_assert(offsetof(is_output_stabilize_s, has_output) == 276, "stab output layout");

// IFE crop and IPE zoom handed to the window conversion.
struct eis_crop_s {
    uint32_t fullWidth;
    uint32_t fullHeight;
    // Signed, unlike the full size, and in a different order from WindowRegionF_s. Both records
    // are 24 bytes, so a raw copy between them would compile and pass the size checks while mixing
    // up integers, floats and fields.
    int32_t left, top, width, height;
};
static_assert(sizeof(eis_crop_s) == 24, "crop record is 24 bytes");

#pragma pack(pop)

using EisHandle = void*;

extern "C" {
using PFN_eis_get_lib_version = int (*)(uint32_t* major, uint32_t* minor, uint32_t* patch);
using PFN_eis3_initialize = int (*)(EisHandle* handle, const is_init_data_common_s* common,
                                    const is_init_data_sensor_s* sensors, uint32_t numSensors);
using PFN_eis3_process = int (*)(EisHandle handle, const void* input, void* output);
using PFN_eis3_process_distortion_correction = int (*)(EisHandle handle, const is_input_distortion_correction_s* in,
                                                       is_output_distortion_correction_s* out);
using PFN_eis3_process_stabilize = int (*)(EisHandle handle, const is_input_stabilize_s* in,
                                           is_output_stabilize_s* out);
using PFN_eis3_deinitialize = int (*)(EisHandle* handle);
using PFN_eis3_get_time_intervals = int (*)(EisHandle handle, const frame_times_s* times, uint32_t sensorIndex,
                                            is_time_intervals_s* intervals);
using PFN_eis3_get_stabilization_margin_ex = int (*)(const eis_margin_query_s* query, uint32_t margins[2]);
using PFN_eis3_get_stabilization_crop_ratio_ex = int (*)(const eis_margin_query_s* query, double* x, double* y);
using PFN_eis_utils_log_init = int (*)(EisHandle* handle, const eis_log_init_data_s* init);
using PFN_eis_utils_log_write = int (*)(EisHandle handle, const eis_log_write_data_s* data);
using PFN_eis_utils_log_open = int (*)(EisHandle handle, const char* fileName);
using PFN_eis_utils_log_is_opened = int (*)(EisHandle handle, uint8_t* isOpened);
using PFN_eis_utils_log_close = int (*)(EisHandle handle);
using PFN_eis_utils_log_flush = int (*)(EisHandle handle);
using PFN_eis_utils_log_destroy = int (*)(EisHandle* handle);
using PFN_eis_utility_convert_output_stabilize_to_single_grid =
    int (*)(const ZeRurWarpGrid_t* distortionGrid, const ZeRurWarpMatrices_t* stabilizationMatrix,
            const ZeRurImageSize_t* inputSize, ZeRurWarpGrid_t* outGrid);
using PFN_eis_utility_convert_to_window_regions_deployment =
    int (*)(const eis_crop_s* ifeCrop, const eis_crop_s* ipeZoom, uint32_t inputWidth, uint32_t inputHeight,
            uint32_t deploymentType, WindowRegionF_s* windows, double cropRatioX, double cropRatioY);
using PFN_eis_utility_calc_alignment_matrix = int (*)(const void* input, void* output);
using PFN_eis3_get_requested_margins_and_frame_delay = int (*)(const is_tuning_data_s* tuning, uint32_t videoHeight,
                                                               uint32_t fps, float* widthMargin, float* heightMargin,
                                                               uint32_t* frameDelay);
// Converts an EIS tuning record into the algorithm's tuning input (59764 bytes).
using PFN_eis_utility_convert_tuning = int (*)(const void* eisRecord, uint32_t selector, is_tuning_data_s* out);
}

// Exported name of the library's tuning converter.
constexpr const char* kEisTuningConverterName = "eis_utility_convert_veldarium_to_is_tuning";
// Result code of stabilisation tolerated during the first frame-delay requests.
constexpr int kEisNotEnoughLookahead = 0x8000001;
