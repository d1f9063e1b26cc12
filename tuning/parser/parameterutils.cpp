#include "tuning/parser/parameterutils.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/parameterlogging.h"

namespace {

constexpr unsigned int kComponentMax = 128;  // characters of one path component
constexpr unsigned int kIndexMax = 9;        // characters of an index between brackets

// Bytes of [data, data + size) at and after `position`; 0 when the position lies outside.
size_t Available(unsigned int size, unsigned int position) {
    return position < size ? size_t{size} - position : 0;
}

// The position after a field of `count` bytes at `alignment` (0 counts as 1). Saturates rather
// than wrapping, so that a huge count can never bring the position back into the data.
unsigned int Advance(unsigned int position, unsigned int count, unsigned char alignment) {
    const uint64_t a = alignment == 0 ? 1 : alignment;
    const uint64_t rounded = (uint64_t{count} + a - 1) / a * a;
    const uint64_t next = uint64_t{position} + rounded;
    return next > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(next);
}

// The digit of remainder / scale, truncated; kept within 0-9 so that a drifting scale or a
// non-number can never produce a character other than a digit.
unsigned int DigitOf(double remainder, double scale) {
    const double q = remainder / scale;
    if (!(q >= 1)) return 0;
    if (q >= 9) return 9;
    return static_cast<unsigned int>(q);
}

}  // namespace

bool ParameterUtils::ReadBuffer(void* dst, const unsigned char* data, unsigned int size, unsigned int* position,
                                unsigned int count, unsigned char alignment, IParameterLoggingAPI* logger) {
    if (data == nullptr) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ReadBuffer called with nullptr buffer\n");
        return count == 0;
    }
    if (dst == nullptr || position == nullptr) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ReadBuffer called with nullptr value\n");
        return count == 0;
    }
    const unsigned int start = *position;
    const size_t available = Available(size, start);
    const size_t copied = count < available ? count : available;
    if (copied > 0) std::memcpy(dst, data + start, copied);
    *position = Advance(start, count, alignment);
    if (copied < count) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ReadBuffer failed, read %d bytes, expected %d bytes\n", static_cast<int>(copied),
                                static_cast<int>(count));
        return false;
    }
    return true;
}

bool ParameterUtils::ReadString(char* dst, const unsigned char* data, unsigned int length, unsigned int* position,
                                unsigned int dstSize, unsigned int count, unsigned char alignment,
                                IParameterLoggingAPI* logger) {
    if (position == nullptr) return false;
    const unsigned int start = *position;
    const size_t available = data == nullptr ? 0 : Available(length, start);
    size_t copied = count < available ? count : available;
    if (dst == nullptr) {
        ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ReadBuffer failed to allocate space for a string of %d length\n",
                                static_cast<int>(copied));
        *position = Advance(start, count, alignment);
        return false;
    }
    if (data == nullptr) {
        if (dstSize > 0) dst[dstSize - 1] = '\0';
        return count == 0;
    }
    // The last character of the destination is its terminator: never copy over or past it.
    if (dstSize == 0) {
        copied = 0;
    } else if (copied > dstSize - 1) {
        copied = dstSize - 1;
    }
    if (copied > 0) std::memcpy(dst, data + start, copied);
    if (dstSize > 0) dst[dstSize - 1] = '\0';
    *position = Advance(start, count, alignment);
    return true;
}

char* ParameterUtils::ReadString(const unsigned char* data, unsigned int length, unsigned int* position,
                                 unsigned int count, unsigned char alignment) {
    if (data == nullptr || position == nullptr) return nullptr;
    if (count == 0) return static_cast<char*>(VexoCalloc(1, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    const unsigned int start = *position;
    const size_t available = Available(length, start);
    const size_t bound = count < available ? count : available;
    size_t n = 0;
    while (n < bound && data[start + n] != '\0') ++n;
    char* text = static_cast<char*>(VexoCalloc(n + 1, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (text == nullptr) return nullptr;
    if (n > 0) std::memcpy(text, data + start, n);
    text[n] = '\0';
    *position = Advance(start, count, alignment);
    return text;
}

int ParameterUtils::GetStringPos(const char* text, char c) {
    if (text == nullptr) return -1;
    for (int i = 0; text[i] != '\0'; ++i) {
        if (text[i] == c) return i;
    }
    return -1;
}

unsigned int ParameterUtils::GetSubString(const char* text, char delimiter, char* out, unsigned int size) {
    if (text == nullptr || out == nullptr || size == 0) return 0;
    unsigned int n = 0;
    while (n + 1 < size && text[n] != '\0' && text[n] != delimiter) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

unsigned int ParameterUtils::GetVariable(const char* path, char* name, unsigned int& index, unsigned long nameSize) {
    char work[kComponentMax + 1];
    unsigned int consumed = 0;
    if (path != nullptr) {
        while (consumed < kComponentMax && path[consumed] != '\0' && path[consumed] != '.') {
            work[consumed] = path[consumed];
            ++consumed;
        }
    }
    work[consumed] = '\0';

    char* bracket = std::strchr(work, '[');
    if (bracket != nullptr) {
        if (bracket[1] != '\0') {
            char indexText[kIndexMax + 1];
            unsigned int n = 0;
            while (n < kIndexMax && bracket[1 + n] != '\0' && bracket[1 + n] != ']') {
                indexText[n] = bracket[1 + n];
                ++n;
            }
            indexText[n] = '\0';
            if (n > 0) {
                bool ok = false;
                const double value = StringToDouble(indexText, ok);
                // At most 9 digits, so a positive value always fits; negatives and non-numbers give 0.
                index = value > 0 ? static_cast<unsigned int>(value) : 0;
            }
        }
        *bracket = '\0';
    }

    if (name != nullptr && nameSize > 0) Vexo::OsUtils::StrLCpy(name, work, nameSize);
    if (path != nullptr && path[consumed] == '.') ++consumed;
    return consumed;
}

double ParameterUtils::StringToDouble(const char* text, bool& ok) {
    ok = false;
    if (text == nullptr || text[0] == '\0') return 0;

    const int length = static_cast<int>(std::strlen(text));
    const int minus = GetStringPos(text, '-');
    // A "-" is only a sign in front of everything else; "12-5" is not a number.
    if (minus > 0) return 0;
    const int dotPos = GetStringPos(text, '.');
    const int dot = dotPos < 0 ? length : dotPos;

    double scale = std::pow(10.0, dot - minus - 2);
    double value = 0;
    ok = true;
    if (minus == length - 1) return -0.0;

    bool seenDot = false;
    for (int i = minus + 1; i < length; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seenDot) {
                ok = false;
                break;
            }
            seenDot = true;
        } else if (c >= '0' && c <= '9') {
            // Accumulated digit by digit: results may differ in the last bit from a correctly
            // rounded conversion, and callers rely on exactly these values.
            value = std::fma(static_cast<double>(c - '0'), scale, value);
            scale /= 10;
        } else {
            ok = false;
            return 0;
        }
    }
    if (!ok) return 0;
    return minus == 0 ? -value : value;
}

void ParameterUtils::DoubleToString(double value, char* out, unsigned int size, unsigned int fractionDigits,
                                    bool& fits) {
    fits = false;
    if (out == nullptr || size == 0) return;
    if (size == 1) {
        out[0] = '\0';
        return;
    }
    if (!std::isfinite(value)) {
        out[0] = '0';
        out[1] = '\0';
        return;
    }

    unsigned int pos = 0;
    double magnitude = value;
    if (value < 0) {
        out[pos++] = '-';
        magnitude = -value;
        if (size == 2) {
            out[pos] = '\0';
            fits = magnitude <= 1;
            return;
        }
    }
    const unsigned int firstDigit = pos;

    double scale = 1;
    if (magnitude >= 10) {
        scale = 10;
        while (magnitude / scale >= 10) scale *= 10;
    }
    double remainder = magnitude;

    bool dot = false;
    unsigned int fraction = 0;
    for (;;) {
        if (remainder == 0 && scale < 1) break;
        if (dot && fraction >= fractionDigits) break;
        if (pos + 1 >= size) break;  // room only for the terminator

        const unsigned int digit = DigitOf(remainder, scale);
        out[pos++] = static_cast<char>('0' + digit);
        remainder = std::fma(-static_cast<double>(digit), scale, remainder);
        scale /= 10;

        if (dot) {
            ++fraction;
            continue;
        }
        if (remainder >= 1 || scale >= 1) continue;  // integer digits remain
        // The last integer digit is written.
        if (fractionDigits == 0 || pos + 2 > size) break;  // "." and the terminator must fit
        out[pos++] = '.';
        dot = true;
        if (pos + 1 >= size) break;  // no digit fits behind the "."
    }

    if (dot && remainder != 0 && DigitOf(remainder, scale) >= 5) {
        // Round half up in the last written digit, carrying left through "9"s and over the ".".
        int i = static_cast<int>(pos) - 1;
        for (; i >= static_cast<int>(firstDigit); --i) {
            if (out[i] == '.') continue;
            if (out[i] != '9') {
                ++out[i];
                break;
            }
            out[i] = '0';
        }
        if (i < static_cast<int>(firstDigit)) {
            // The carry leaves the first digit: a "1" goes in front. Without room for it the
            // last character gives way, so that 9.96 in 4 bytes reads 10. and never 0.0.
            if (pos + 2 <= size) {
                std::memmove(out + firstDigit + 1, out + firstDigit, pos - firstDigit);
                ++pos;
            } else {
                std::memmove(out + firstDigit + 1, out + firstDigit, pos - firstDigit - 1);
            }
            out[firstDigit] = '1';
        }
    }

    const char* dotAt = dot ? static_cast<const char*>(std::memchr(out + firstDigit, '.', pos - firstDigit)) : nullptr;
    if (dotAt != nullptr) {
        // Trailing zeros behind the "." go, except the first fraction digit.
        const unsigned int keep = static_cast<unsigned int>(dotAt - out) + 2;
        while (pos > keep && out[pos - 1] == '0') --pos;
        if (out[pos - 1] == '.' && pos + 1 < size) out[pos++] = '0';
    }
    if (pos == firstDigit && pos + 1 < size) out[pos++] = '0';
    out[pos] = '\0';
    fits = remainder <= 1;
}

bool ParameterUtils::WriteString(const char* text, unsigned char* buffer, unsigned int size, unsigned int* position,
                                 bool addTerminator, IParameterLoggingAPI* logger) {
    if (buffer == nullptr || position == nullptr) return false;
    const size_t start = *position;
    size_t length = 0;
    if (text != nullptr) {
        length = std::strlen(text);
        if (start + length + 1 >= size) {
            ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                    "Insufficient space in buffer to write string: %s\n", text);
            return false;
        }
    } else {
        if (start + 1 >= size) {
            ParameterLogging::Write(logger, ParameterLogging::LogError, __FILE__, __LINE__,
                                    "Insufficient space in buffer to write string\n");
            return false;
        }
        text = "";
    }
    Vexo::OsUtils::StrLCpy(reinterpret_cast<char*>(buffer) + start, text, size - start);
    *position = static_cast<unsigned int>(start + length + (addTerminator ? 1 : 0));
    return true;
}
