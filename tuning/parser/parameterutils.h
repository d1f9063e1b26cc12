#pragma once
// ParameterUtils: stateless byte readers for the tuning file, and the number, path and string
// helpers of the text interfaces.
#include <cstdint>

class IParameterLoggingAPI;

class ParameterUtils {
public:
    // Copies `count` bytes from data + *position into `dst`. Only bytes inside [data, data+size)
    // are read: when fewer remain, those are copied and
    // "ReadBuffer failed, read %d bytes, expected %d bytes\n" is logged. The position advances by
    // `count` rounded up to a multiple of `alignment` either way. Returns whether all were copied.
    // Null `data` or `dst` logs and copies nothing; the result is then true only for count 0.
    static bool ReadBuffer(void* dst, const unsigned char* data, unsigned int size, unsigned int* position,
                           unsigned int count, unsigned char alignment, IParameterLoggingAPI* logger);

    // Copying form: copies up to `count` bytes (no more than remain in [data, data+length), and
    // no more than dstSize - 1) into `dst` and sets dst[dstSize - 1] to NUL. The position advances
    // by `count` rounded up to `alignment`. A null `dst` logs and returns false.
    static bool ReadString(char* dst, const unsigned char* data, unsigned int length, unsigned int* position,
                           unsigned int dstSize, unsigned int count, unsigned char alignment,
                           IParameterLoggingAPI* logger);

    // Allocating form: a new NUL-terminated string (Vexo::Alloc::kBlock) of the characters at
    // the position up to the first NUL, at most `count` and never past `length`. Count 0 gives an
    // empty string and leaves the position; otherwise the position advances by `count` rounded up
    // to `alignment`. Null without data or when the block cannot be had (position unchanged).
    static char* ReadString(const unsigned char* data, unsigned int length, unsigned int* position,
                            unsigned int count, unsigned char alignment);

    // Index of the first `c` in `text`; -1 when absent or `text` is null.
    static int GetStringPos(const char* text, char c);

    // Copies `text` into `out` up to the delimiter, the end or size - 1 characters, terminates
    // `out` and returns the number copied. Null text or out, or size 0: returns 0, writes nothing.
    static unsigned int GetSubString(const char* text, char delimiter, char* out, unsigned int size);

    // Splits the first component off a parameter path such as "a[3].b": writes its name ("a")
    // into `name` and, when the bracket is not empty, its index into `index` (left alone
    // otherwise). Returns the characters consumed, the "." behind the component included.
    static unsigned int GetVariable(const char* path, char* name, unsigned int& index, unsigned long nameSize);

    // Parses an optional leading "-", then decimal digits with at most one ".". `ok` tells
    // whether the text was a number; the result is 0 when it was not.
    static double StringToDouble(const char* text, bool& ok);

    // Writes `value` as decimal text with at most `fractionDigits` fraction digits into `out`
    // (at most `size` bytes with the terminator). `fits` is false when integer digits were lost.
    static void DoubleToString(double value, char* out, unsigned int size, unsigned int fractionDigits, bool& fits);

    // Writes `text` whole at buffer + *position, or not at all (logged). The position advances
    // by the text's length, plus 1 with `addTerminator`.
    static bool WriteString(const char* text, unsigned char* buffer, unsigned int size, unsigned int* position,
                            bool addTerminator, IParameterLoggingAPI* logger);
};
