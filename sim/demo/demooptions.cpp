/*
 * Turns the command line into Options in three steps. ReadArguments walks argv and passes each
 * option to ReadSwitch or ReadValueOption, which checks a number by itself through Whole, Decimal
 * or ReadSensorTime; CheckTogether then judges the combination; AddWarnings notes doubtful values
 * once everything is accepted. The first refusal ends the parse with false and its reason, and
 * options read before it stay set, so Options counts only after true.
 */
#include "sim/demo/demooptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/demo/outputfile.h"
#include "sim/framework/streamdriver.h"

namespace zubdemo {

namespace {

// The usage text repeats these limits as plain text, except for kMaxMilliseconds, so a change here
// needs the same change in PrintUsage.
constexpr uint32_t kMaxRequests = 100000;
constexpr uint32_t kMaxFps = 480;
constexpr uint32_t kMaxGyroRate = 100000;
constexpr uint32_t kMaxUsecase = 6;
constexpr double kMaxAmplitude = 100.0;
constexpr double kMaxMilliseconds = 1000.0;

std::string Quoted(const char* text) { return std::string("'") + text + "'"; }

bool AllDigits(const char* text) {
    bool digits = *text != '\0';
    for (const char* c = text; *c != '\0'; ++c) digits = digits && *c >= '0' && *c <= '9';
    return digits;
}

// A whole number of digits only, within [min, max].
bool Whole(const char* option, const char* text, uint64_t min, uint64_t max, uint32_t* out, std::string* error) {
    // The digits are checked before strtoull because it skips leading blanks and takes a sign: it
    // would turn -1 into a huge unsigned value instead of failing.
    if (!AllDigits(text)) {
        if (text[0] == '-' && AllDigits(text + 1)) {
            *error = std::string(option) + " " + Quoted(text) + " is negative: it must be " +
                     (min > 0 ? "positive" : "0 or positive") + " (" + std::to_string(min) + " to " +
                     std::to_string(max) + ")";
        } else {
            *error = std::string(option) + " " + Quoted(text) + " is not a whole number";
        }
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good value. The cast below loses nothing, as the callers' limits fit in 32 bits.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno == ERANGE || value < min || value > max) {
        *error = std::string(option) + " " + Quoted(text) + " is out of range (" + std::to_string(min) + " to " +
                 std::to_string(max) + ")";
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// A plain decimal (digits, one point, an optional exponent), within [min, max], or (min, max] when
// `aboveMin`.
bool Decimal(const char* option, const char* text, double min, double max, double* out, std::string* error,
             bool aboveMin = false) {
    bool plain = *text != '\0';
    // The character set keeps out what strtod would also accept: inf, nan, hexadecimal and leading
    // blanks. It lets malformed text such as 1e or 1-2 through, which the end pointer catches.
    for (const char* c = text; *c != '\0'; ++c) plain = plain && std::strchr("0123456789.eE+-", *c) != nullptr;
    char* end = nullptr;
    const double value = plain ? std::strtod(text, &end) : 0.0;
    // The order matters: when plain is false strtod did not run and end is still null, so it must
    // not be dereferenced. 1e999 overflows to infinity and is refused here too.
    if (!plain || end == text || *end != '\0' || !std::isfinite(value)) {
        *error = std::string(option) + " " + Quoted(text) + " is not a number";
        return false;
    }
    if (value < min || (aboveMin && value == min) || value > max) {
        char range[64];
        const char* format = aboveMin ? " is out of range (more than %g, up to %g)" : " is out of range (%g to %g)";
        std::snprintf(range, sizeof range, format, min, max);
        *error = std::string(option) + " " + Quoted(text) + range;
        return false;
    }
    *out = value;
    return true;
}

int64_t Nanoseconds(double milliseconds) { return static_cast<int64_t>(std::llround(milliseconds * 1e6)); }

// An option has to be listed here to reach ReadValueOption, and needs its own branch there: one
// without a branch would be accepted and its value dropped.
bool TakesValue(const std::string& arg) {
    return arg == "--requests" || arg == "--fps" || arg == "--gyro-rate" || arg == "--usecase" ||
           arg == "--amplitude" || arg == "--motion" || arg == "--csv" || arg == "--tuning" ||
           arg == "--components" || arg == "--exposure-ms" || arg == "--readout-ms";
}

// An option without a value; false when `arg` is none.
bool ReadSwitch(const std::string& arg, Options* o) {
    if (arg == "--help" || arg == "-h") {
        o->help = true;
    } else if (arg == "--legacy") {
        o->legacy = true;
    } else if (arg == "--quiet") {
        o->quiet = true;
    } else if (arg == "--overwrite") {
        o->overwrite = true;
    } else {
        return false;
    }
    return true;
}

// --exposure-ms or --readout-ms: a time the simulated sensor can count. A readout may take no
// time (a global shutter); an exposure of 0 would record no light, so it is out of range.
bool ReadSensorTime(const std::string& arg, const char* v, Options* o, std::string* error) {
    // Decimal leaves ms at 0 when it refuses, and the field is then still written, so only the
    // return value tells whether it holds the time asked for.
    double ms = 0.0;
    const bool exposure = arg == "--exposure-ms";
    bool ok = Decimal(arg.c_str(), v, 0.0, kMaxMilliseconds, &ms, error, exposure);
    if (ok && ms > 0.0 && Nanoseconds(ms) == 0) {
        // A time that is not 0 but rounds to it would run as something not asked for.
        *error = arg + " " + Quoted(v) + " rounds to 0 ns: the simulated sensor counts whole nanoseconds "
                 "(0.000001 ms)";
        ok = false;
    }
    (exposure ? o->exposureNs : o->readoutNs) = Nanoseconds(ms);
    return ok;
}

// An option that takes a value, with its value `v`; false with the reason.
bool ReadValueOption(const std::string& arg, const char* v, Options* o, std::string* error) {
    const char* option = arg.c_str();
    if (arg == "--requests") return Whole(option, v, 1, kMaxRequests, &o->requests, error);
    if (arg == "--fps") return Whole(option, v, 1, kMaxFps, &o->fps, error);
    if (arg == "--gyro-rate") {
        o->gyroRateGiven = true;
        return Whole(option, v, 0, kMaxGyroRate, &o->gyroRate, error);
    }
    if (arg == "--usecase") return Whole(option, v, 0, kMaxUsecase, &o->usecase, error);
    if (arg == "--amplitude") return Decimal(option, v, 0.0, kMaxAmplitude, &o->amplitude, error);
    if (arg == "--exposure-ms" || arg == "--readout-ms") return ReadSensorTime(arg, v, o, error);
    if (arg == "--motion") {
        if (zubsim::ParseMotionKind(v, &o->motion)) return true;
        *error = arg + " " + Quoted(v) + " is not still, shake or pan";
        return false;
    }
    if (arg == "--csv") o->csvPath = v;
    if (arg == "--tuning") o->tuningPath = v;
    if (arg == "--components") o->components = v;
    return true;
}

// Reads the options of argv one by one, in order. An option takes its value from the next
// argument or after "=" in its own (--requests=10).
bool ReadArguments(int argc, const char* const* argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        // Only the first = splits, so --csv=a=b names the file a=b. Arguments without the leading
        // -- are left whole.
        const char* equals = std::strncmp(argv[i], "--", 2) == 0 ? std::strchr(argv[i], '=') : nullptr;
        const std::string arg = equals != nullptr ? std::string(argv[i], equals) : std::string(argv[i]);
        if (!TakesValue(arg)) {
            if (!ReadSwitch(arg, o)) {
                *error = "unknown option " + Quoted(argv[i]);
                return false;
            }
            if (equals == nullptr) continue;
            *error = arg + " takes no value";
            return false;
        }
        // A following argument that starts with -- is taken for the next option, so such a file
        // name has to come after =. A single minus passes, so that --amplitude -1 gets the range
        // message.
        if (equals == nullptr && (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)) {
            *error = arg + " needs a value";
            return false;
        }
        const char* v = equals != nullptr ? equals + 1 : argv[++i];
        if (!ReadValueOption(arg, v, o, error)) return false;
        // Numbers refuse an empty text themselves; this is for the paths. An empty tuningPath
        // stands for a temporary file, so --tuning= would otherwise run as if it had not been
        // given.
        if (*v == '\0') {
            *error = arg + " needs a value";
            return false;
        }
    }
    return true;
}

// What the options ask for together: the files apart, and a frame time that holds the sensor's
// exposure and readout.
bool CheckTogether(const Options& o, std::string* error) {
    // One file cannot be both: the CSV would replace the tuning file, or be loaded as one.
    if (!o.csvPath.empty() && !o.tuningPath.empty() && SameFile(o.csvPath, o.tuningPath)) {
        *error = "--csv " + o.csvPath + " and --tuning " + o.tuningPath + " name the same file";
        return false;
    }
    // The timing is resolved on a copy, so a time not given stays negative in Options. The message
    // below reads that copy after the call. Its division holds because Whole refuses an fps of 0;
    // 30 fps gives 33.3 ms.
    zubsim::StreamConfig timing;
    timing.fps = o.fps;
    timing.exposureNs = o.exposureNs;
    timing.skewNs = o.readoutNs;
    if (zubsim::ResolveSensorTiming(&timing)) return true;
    char text[200];
    std::snprintf(text, sizeof text,
                  "exposure %.3g ms and readout %.3g ms take longer than the frame time of %.3g ms at %u fps",
                  static_cast<double>(timing.exposureNs) / 1e6, static_cast<double>(timing.skewNs) / 1e6,
                  1000.0 / o.fps, o.fps);
    *error = text;
    return false;
}

// Values that run but are doubtful.
void AddWarnings(const Options& o, std::vector<std::string>* warnings) {
    // 0 is tested first because it is also below the lowest frame rate and would get the second
    // message. A rate equal to fps gives no warning, nor does the default of 500, which is above
    // kMaxFps.
    if (o.gyroRate == 0) {
        warnings->push_back("--gyro-rate 0: the node registers no gyroscope and every correction is the identity");
    } else if (o.gyroRate < o.fps) {
        warnings->push_back("--gyro-rate " + std::to_string(o.gyroRate) + " is below the frame rate of " +
                            std::to_string(o.fps) + " fps: frames get no gyroscope sample of their own");
    }
}

}  // namespace

std::string MillisecondsText(int64_t nanoseconds) {
    const double ms = static_cast<double>(nanoseconds) / 1e6;
    // At least two decimals, and three significant digits down to the nanosecond.
    int decimals = 2;
    // The exponent of the leading digit sets the decimals: 10 ms has 1, giving 2 - 1 = 1, raised
    // to 2, so 10.00; 1234 ns is 0.001234 ms with -3, giving 5, so 0.00123. The cap of 6 is one
    // nanosecond. 0 stays out, since its log10 is minus infinity, which no int can hold.
    if (ms > 0.0) decimals = std::max(2, std::min(6, 2 - static_cast<int>(std::floor(std::log10(ms)))));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, ms);
    std::string out = text;
    // Drops trailing zeros but keeps two decimals: 0.5 ms is printed as 0.500 and ends as 0.50.
    const size_t point = out.find('.');
    while (point != std::string::npos && out.size() > point + 3 && out.back() == '0') out.pop_back();
    return out;
}

// The text is a printf format: its two %s take the library name and then the default folder, and a
// literal percent sign has to be doubled. The defaults it names are typed in and must follow those
// in Options.
void PrintUsage(const std::string& defaultComponents) {
    std::printf(
        "usage: zubdemo [options]; a value follows its option or an \"=\" (--requests 10, --requests=10)\n"
        "  --requests N        requests in the stream, 1 to 100000 (default 90; the last one ends the recording)\n"
        "  --motion KIND       still, shake or pan (default shake)\n"
        "  --amplitude A       scale of the angular rates, 0 to 100 (default 1)\n"
        "  --fps F             frame rate, 1 to 480 (default 30)\n"
        "  --exposure-ms T     exposure time (default 10 ms, less where it does not fit in the frame time)\n"
        "  --readout-ms T      rolling-shutter readout of the frame (default 8 ms, likewise); exposure and\n"
        "                      readout together must fit within the frame time\n"
        "  --gyro-rate HZ      gyroscope rate in the tuning file the demo writes, 0 to 100000 (default 500)\n"
        "  --usecase N         the node's use case, 0 to 6; 1 to 6 take lens-distortion grids from the\n"
        "                      ICA 2.0 (1), ICA 3.0 (2) or LDC 1.1.1 (3 to 6) record (default 0)\n"
        "  --legacy            end the stream with the legacy stop-recording option\n"
        "  --csv FILE          write per frame the timestamps, true and intended orientation, published\n"
        "                      correction, residual, margin use and distortion grid as CSV\n"
        "  --tuning FILE       tuning file: loaded if it exists, else the demo's own is written there\n"
        "                      (default: a temporary file)\n"
        "  --overwrite         replace existing --csv and --tuning files instead of refusing / loading them\n"
        "  --components DIR    folder of the stabilisation algorithm library, which the node maps as\n"
        "                      DIR/%s (default %s)\n"
        "  --quiet             the header and the summary, without the table\n",
        kAlgorithmLibrary, defaultComponents.c_str());
}

bool ParseOptions(int argc, const char* const* argv, Options* o, std::string* error,
                  std::vector<std::string>* warnings) {
    if (!ReadArguments(argc, argv, o, error) || !CheckTogether(*o, error)) return false;
    AddWarnings(*o, warnings);
    return true;
}

}  // namespace zubdemo
