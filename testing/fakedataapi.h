/*
 * Answers the data interface from a small map of member texts and a few preset strings. The
 * methods that log take m_mutex and add a DataCall before they check their arguments, so refused
 * calls show up in the log too; then they fill the caller's buffer or list. SetValue changes the
 * map that GetValue and Value read, so a later read sees the write. The mode path is logged and
 * echoed in some answers, but never decides whether a call succeeds.
 */
#pragma once
// A small in-memory stand-in for a set manager's data interface, for the live-tuning tests and
// the fuzz target. One module "mod" with text members; every call is recorded. Safe to call
// from the worker thread while the test thread reads the records.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vexoosutils.h"
#include "tuning/parser/iparameterdataapi.h"
#include "tuning/parser/parameterparserinfo.h"

namespace lirvaktest {

// Null texts are stored as empty strings, so argNull is what tells a null argument from an empty
// one; SetValue sets it for its member as well.
struct DataCall {
    std::string op;
    std::string mode;
    std::string module;  // module path, parameter path (GetInfo) or empty
    bool argNull = false;  // the members (GetValue) or path (GetInfo) argument was null
    std::string arg;       // members, member or path
    std::string value;     // SetValue's value
};

class FakeDataAPI : public IParameterDataAPI {
public:
    FakeDataAPI() { m_values = {{"a", "1"}, {"b", "2"}, {"c", "3"}}; }

    // The returned pointer refers into m_identifier and holds only while that string is left
    // unchanged.
    const char* GetLoggingIdentifier() override { return m_identifier.empty() ? nullptr : m_identifier.c_str(); }
    bool LoggingEnabled(ParameterLogging::ParameterLogLevel) override { return true; }

    bool GetValue(const char* modePath, const char* modulePath, const char* members, char* out,
                  unsigned int size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({"GetValue", Str(modePath), Str(modulePath), members == nullptr, Str(members), ""});
        if (out == nullptr || size == 0) return false;
        out[0] = '\0';
        if (Str(modulePath) == "big") {
            // A long value text that still fits one response packet.
            const unsigned int n = size - 1 < 60000 ? size - 1 : 60000;
            // n leaves room for the terminator: size 100 gives 99 letters and the null at out[99],
            // size 70000 gives 60000 letters. The check for size 0 above keeps size - 1 from
            // wrapping.
            std::memset(out, 'v', n);
            out[n] = '\0';
            return true;
        }
        if (Str(modulePath) != "mod") return false;
        std::string text;
        bool ok = false;
        // Unknown names are skipped, and one known name is enough for success: "a,x,c" gives
        // "a=1;c=3" and true, "x" alone gives an empty text and false.
        auto append = [&](const std::string& name) {
            auto it = m_values.find(name);
            if (it == m_values.end()) return;
            if (!text.empty()) text += ";";
            text += name + "=" + it->second;
            ok = true;
        };
        // Null asks for every member, in the map's name order. An empty string is not the same: it
        // is looked up as one empty name, which does not exist.
        if (members == nullptr) {
            for (const auto& kv : m_values) append(kv.first);
        } else {
            std::string list = members;
            size_t start = 0;
            for (;;) {
                const size_t comma = list.find(',', start);
                append(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        // The result tells whether a name was found, not whether the whole text fitted into out.
        Vexo::OsUtils::StrLCpy(out, text.c_str(), size);
        return ok;
    }

    bool SetValue(const char* modePath, const char* modulePath, const char* member, const char* value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({"SetValue", Str(modePath), Str(modulePath), member == nullptr, Str(member), Str(value)});
        // Refusing unknown names keeps the member set fixed, so the assignment below only
        // overwrites and never adds an entry.
        if (Str(modulePath) != "mod" || member == nullptr || m_values.count(member) == 0) return false;
        m_values[member] = Str(value);
        return true;
    }

    bool GetInfo(const char* modePath, const char* path, PList<ParameterParserInfo>& out) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({"GetInfo", Str(modePath), "", path == nullptr, Str(path), ""});
        // This comes before the path check, so with entries configured even the path "none"
        // succeeds.
        if (m_infoEntries > 0) {
            // Many long entries, to fill the response block.
            static const std::string longValue(1000, 'x');
            for (unsigned int i = 0; i < m_infoEntries; ++i) {
                out.Insert(out.m_count, ParameterParserInfo("entry", ParameterParserInfo::kString, longValue.c_str()));
            }
            return true;
        }
        // A null path is accepted and gets the two fixed entries below.
        if (path != nullptr && std::string(path) == "none") return false;
        out.Insert(out.m_count, ParameterParserInfo("gain", ParameterParserInfo::kFloat, 1.5, 1));
        out.Insert(out.m_count, ParameterParserInfo("lut", ParameterParserInfo::kFloat, true, false, 16));
        return true;
    }

    void GetActiveModes(char* out, unsigned int size) override { Fixed("GetActiveModes", m_activeModes, out, size); }
    bool GetControlValues(char* out, unsigned int size) override {
        Fixed("GetControlValues", m_controlValues, out, size);
        return true;
    }
    bool GetTriggerValues(char* out, unsigned int size) override {
        Fixed("GetTriggerValues", m_triggerValues, out, size);
        return true;
    }

    unsigned int GetChildModes(const char* modePath, unsigned char* out, unsigned int size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({"GetChildModes", Str(modePath), "", false, "", ""});
        if (out == nullptr || size == 0) return 0;
        const std::string text = "children of " + Str(modePath);
        Vexo::OsUtils::StrLCpy(reinterpret_cast<char*>(out), text.c_str(), size);
        // Measured on the copied text and counting the terminator: mode "X" gives 13 characters,
        // so 14 when the buffer has room.
        return static_cast<unsigned int>(std::strlen(reinterpret_cast<char*>(out)) + 1);
    }

    void GetModeShorthand(const char* modePath, char* out, unsigned int size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({"GetModeShorthand", Str(modePath), "", false, "", ""});
        const std::string text = "S(" + Str(modePath) + ")";
        Vexo::OsUtils::StrLCpy(out, text.c_str(), size);
    }

    // Returns a copy made under the lock, so a test can walk it while another thread goes on
    // recording.
    std::vector<DataCall> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<DataCall> Calls(const std::string& op) const {
        std::vector<DataCall> found;
        // Calls() does the locking; holding m_mutex here as well would deadlock, as it is not
        // recursive.
        for (const DataCall& c : Calls()) {
            if (c.op == op) found.push_back(c);
        }
        return found;
    }
    std::string Value(const std::string& name) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find(name);
        // An unknown name and a member set to empty text look the same to the caller.
        return it == m_values.end() ? std::string() : it->second;
    }

    // Set before the server starts.
    std::string m_identifier;
    std::string m_activeModes = "Default|Usecase.Video";
    std::string m_controlValues = "1=5;2=0.5";
    std::string m_triggerValues = "7=1";
    unsigned int m_infoEntries = 0;
    // When false, Calls() stays empty while the answers stay the same.
    bool m_recordCalls = true;

private:
    static std::string Str(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
    // Takes no lock itself: the caller must hold m_mutex.
    void Record(DataCall call) {
        if (m_recordCalls) m_calls.push_back(std::move(call));
    }
    // Locks m_mutex itself, so its callers must not hold it. A null or zero-sized buffer is still
    // logged, just not written.
    void Fixed(const char* op, const std::string& text, char* out, unsigned int size) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Record({op, "", "", false, "", ""});
        if (out != nullptr && size > 0) Vexo::OsUtils::StrLCpy(out, text.c_str(), size);
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
    std::vector<DataCall> m_calls;
};

}  // namespace lirvaktest
