/*
 * Declares an interface that reaches values, information and modes through text paths. Results
 * come back in buffers whose size the caller passes, or in a list for GetInfo.
 */
#pragma once
// The data face of a set manager: what the live-tuning worker asks of it.
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/plist.h"

// A declaration is enough, because the list of these is only passed by reference here.
struct ParameterParserInfo;

class IParameterDataAPI : public IParameterLoggingAPI {
public:
    // Virtual, so deleting through this interface runs the destructor of the implementing class.
    ~IParameterDataAPI() override = default;
    virtual bool GetValue(const char* modePath, const char* modulePath, const char* members, char* out,
                          unsigned int size) = 0;
    virtual bool SetValue(const char* modePath, const char* modulePath, const char* member, const char* value) = 0;
    virtual bool GetInfo(const char* modePath, const char* path, PList<ParameterParserInfo>& out) = 0;
    virtual void GetActiveModes(char* out, unsigned int size) = 0;
    virtual bool GetControlValues(char* out, unsigned int size) = 0;
    virtual bool GetTriggerValues(char* out, unsigned int size) = 0;
    virtual unsigned int GetChildModes(const char* modePath, unsigned char* out, unsigned int size) = 0;
    virtual void GetModeShorthand(const char* modePath, char* out, unsigned int size) = 0;
};
