#pragma once
// Reads a text dump back: the dump is written to a temporary file, then parsed into its section
// lines and its "key = value" lines.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace geomtest {

struct DumpText {
    std::vector<std::string> sections;          // "[NAME]" lines without the brackets, in order
    std::map<std::string, std::string> values;  // key -> value text (the last one wins)
    std::vector<std::string> keys;              // keys in order
    std::string text;

    bool HasSection(const std::string& s) const {
        for (const std::string& x : sections)
            if (x == s) return true;
        return false;
    }
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    double Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? -12345.0 : std::stod(it->second);
    }
};

inline DumpText CaptureDump(const std::function<void(FILE*)>& write) {
    DumpText d;
    FILE* f = std::tmpfile();
    if (f == nullptr) return d;
    write(f);
    std::fflush(f);
    std::rewind(f);
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string s(line);
        d.text += s;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
            d.sections.push_back(s.substr(1, s.size() - 2));
            continue;
        }
        const size_t eq = s.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string key = s.substr(0, eq);
        d.values[key] = s.substr(eq + 3);
        d.keys.push_back(key);
    }
    std::fclose(f);
    return d;
}

}  // namespace geomtest
