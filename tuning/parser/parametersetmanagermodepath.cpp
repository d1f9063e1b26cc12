// Mode branches and mode paths as text: numeric paths (0.0|2.2|3.1), named paths
// (Default|Usecase.Video|Feature1.ISPHDR), lists of children and of active modes.
#include <cstring>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/modenames.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parametersetmanagerlog.h"
#include "tuning/parser/parameterutils.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits are gathered and other characters passed over, so "1.2" with count 3 gives 12. No digits
// give 0, and a value beyond 32 bits wraps.
uint32_t DecimalValue(const char* text, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (IsDigit(text[i])) value = value * 10u + static_cast<uint32_t>(text[i] - '0');  // an inner "." is skipped
    }
    return value;
}

// Low 16 bits of the unsigned value of a number text; 0 for text that is not a number.
uint16_t NumberLow16(const char* text) {
    bool ok = false;
    const double value = ParameterUtils::StringToDouble(text, ok);
    // Writing the test as !(value >= 0.0) turns away NaN along with negatives. The upper bound is
    // 2^64, because converting a double that large to uint64_t is undefined. A fraction is dropped
    // and high bits are cut: 2.9 gives 2 and 65537 gives 1.
    if (!ok || !(value >= 0.0) || value >= 18446744073709551616.0) return 0;
    return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
}

// Writes a whole number at out + *position within `length`; the position becomes the text's end.
void WriteNumber(double value, char* out, unsigned int length, unsigned int* position) {
    // A full buffer is left as it is. The new position is measured from the start of out, not from
    // the old position, so the text before it must hold no zero byte.
    if (*position >= length) return;
    bool fits = false;
    ParameterUtils::DoubleToString(value, out + *position, length - *position, 0, fits);
    *position = static_cast<unsigned int>(strnlen(out, length));
}

}  // namespace

// Appends one TuningMode per element to the caller's list, which is not cleared first. On a false
// return for a bad character, elements parsed before it stay in the list. For "0.0|2.2|3.1" the
// position goes 0, 4, 8, 12 and the loop ends, since 12 is past the length of 11.
bool ParameterSetManager::GetModeBranchFromPath(const char* path, PList<TuningMode>& branch) {
    if (path == nullptr) return false;
    const size_t pathLength = strlen(path);
    size_t position = 0;
    do {
        char element[10];
        const unsigned int copied = ParameterUtils::GetSubString(path + position, '|', element, sizeof(element));
        if (copied == 0) break;
        int split = -1;
        for (unsigned int i = 0; i < copied; ++i) {
            if (element[i] == '.') {
                // A later dot overwrites an earlier one, so the last dot divides the element:
                // "1.2.3" becomes mode 12, sub mode 3.
                split = static_cast<int>(i);
            } else if (!IsDigit(element[i])) {
                return false;
            }
        }
        TuningMode mode = {};
        // An element with no dot, or with its only dot in front, keeps the zeroed mode and is
        // still inserted, so it counts as a level of the path.
        if (split > 0) {
            mode.mode = DecimalValue(element, static_cast<size_t>(split));
            mode.subMode = static_cast<uint16_t>(DecimalValue(element + split + 1, copied - split - 1));
        }
        branch.Insert(branch.m_count, mode);
        position += copied + 1;
    } while (position < pathLength);
    return branch.m_count > 0;
}

// Resolves a numeric path by parsing it into a branch and handing a plain array to the branch
// overload. That overload starts at the root and searches from element 1, so for "0.0|2.2|3.1" it
// looks for 2.2 and then 3.1. The result belongs to the mode tree and must not be deleted by the
// caller; null means a bad path, a failed allocation or no such mode.
ModeEntry* ParameterSetManager::GetModeEntry(const char* modePath) {
    if (modePath == nullptr) return nullptr;
    PList<TuningMode> branch(1);
    if (!GetModeBranchFromPath(modePath, branch)) return nullptr;
    const uint32_t count = branch.m_count;
    TuningMode* block = static_cast<TuningMode*>(
        VexoCalloc(sizeof(TuningMode) * size_t{count}, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (block == nullptr) return nullptr;
    memcpy(block, branch.m_items, sizeof(TuningMode) * size_t{count});
    ModeEntry* entry = GetModeEntry(block, count);
    // Just the temporary array is released here; the entry found does not point into it.
    VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    return entry;
}

// Appends to out instead of starting it afresh, so the caller must pass a terminated string. With
// a null or empty branch, out is not touched.
void ParameterSetManager::GetPathFromModeBranch(const TuningMode* branch, unsigned int count, char* out,
                                                unsigned int length) {
    if (branch == nullptr || count == 0 || out == nullptr || length == 0) return;
    for (unsigned int i = 0; i < count; ++i) {
        if (i > 0) Vexo::OsUtils::StrLCat(out, "|", length);
        // Twelve bytes hold two five-digit numbers, the dot and the terminator, as in
        // "65535.65535". Masking the mode to 16 bits keeps it within five digits; a mode of 65538
        // is written as 2.
        char element[12];
        Vexo::OsUtils::SNPrintF(element, sizeof(element), "%u.%u", branch[i].mode & 0xFFFFu,
                                static_cast<unsigned int>(branch[i].subMode));
        Vexo::OsUtils::StrLCat(out, element, length);
    }
}

// The index of a name is its place in the ModeNames table, which is searched until the first null.
// An unknown name gives 0, which callers cannot tell from a match on the first name.
uint16_t ParameterSetManager::GetModeIndex(const char* name) {
    if (name == nullptr) return 0;
    const size_t length = strlen(name);
    for (uint16_t type = 0;; ++type) {
        const char* candidate = ModeNames::GetModeName(type);
        if (candidate == nullptr) break;
        // Comparing lengths first stops a name from matching a longer one that merely begins with
        // it.
        if (strlen(candidate) == length && Vexo::OsUtils::StrNICmp(candidate, name, length) == 0) return type;
    }
    return 0;
}

// A text that parses as a number is taken as the index itself and the names are not searched, even
// when NumberLow16 turns it into 0, as for "-1". Other text is looked up among the sub modes of
// modeType, with 0 for no match.
uint16_t ParameterSetManager::GetSubModeIndex(unsigned short modeType, const char* text) {
    if (text == nullptr) return 0;
    bool ok = false;
    ParameterUtils::StringToDouble(text, ok);
    if (ok) return NumberLow16(text);
    const size_t length = strlen(text);
    for (uint16_t subMode = 0;; ++subMode) {
        const char* candidate = ModeNames::GetSubModeName(modeType, subMode);
        if (candidate == nullptr) break;
        if (strlen(candidate) == length && Vexo::OsUtils::StrNICmp(candidate, text, length) == 0) return subMode;
    }
    return 0;
}

// Turns a named path into numbers. If Usecase were type 2 and its Video sub mode 1,
// "Usecase.Video" would become "2.1". The type part is looked up by name alone, while the sub mode
// part may be a name or a number.
void ParameterSetManager::GetModeShorthand(const char* modePath, char* out, unsigned int length) {
    if (out == nullptr || length == 0) return;
    out[0] = '\0';
    unsigned int written = 0;
    const size_t pathLength = modePath != nullptr ? strlen(modePath) : 0;
    size_t position = 0;
    while (position < pathLength) {
        char element[256];
        const unsigned int copied = ParameterUtils::GetSubString(modePath + position, '|', element, sizeof(element));
        if (copied == 0) {
            ++position;  // an empty element
            continue;
        }
        // Separators are written before an element, not after it, so a skipped empty element
        // between two others leaves a single "|" in the output.
        if (position != 0 && written + 1 < length) {
            out[written++] = '|';
            out[written] = '\0';
        }
        char* dot = strchr(element, '.');
        // Cutting at the dot leaves the type name in element and the sub mode text at dot + 1. The
        // step to the next element uses copied, which still counts the uncut text.
        if (dot != nullptr) *dot = '\0';
        const uint16_t modeType = GetModeIndex(element);
        WriteNumber(modeType, out, length, &written);
        if (dot != nullptr) {
            if (written + 1 < length) {
                out[written++] = '.';
                out[written] = '\0';
            }
            WriteNumber(GetSubModeIndex(modeType, dot + 1), out, length, &written);
        }
        position += copied + 1;
    }
    if (written < length) out[written] = '\0';
    out[length - 1] = '\0';
}

unsigned int ParameterSetManager::GetChildModes(const char* modePath, unsigned char* out, unsigned int length) {
    if (out == nullptr || length == 0) return 0;
    // Held until the text is finished, because the loop follows child and sibling pointers in the
    // tree. The lookups below take the same mutex again, so nested holding by one thread has to
    // work.
    ParameterMutexLock lock(TreeReadMutex(), true);
    char* text = reinterpret_cast<char*>(out);
    unsigned int position = 0;
    out[0] = '\0';
    // A single character goes in only with room for a terminator behind it.
    auto putChar = [&](char c) {
        // With length 8, position 6 is the last one accepted: the character goes to 6 and the
        // terminator to 7.
        if (position + 2 <= length) {
            text[position++] = c;
            text[position] = '\0';
            return true;
        }
        PSM_LOG(LogError, "Failed to write %lld bytes to binary offset %d, length %d\n", 1LL, position, length);
        return false;
    };

    ModeEntry* mode = GetModeEntry(modePath);
    // A null, malformed or unmatched path falls back to the mode with id 0. The u suffix is
    // needed: a plain 0 would convert equally well to the id and to the const char* overload,
    // making the call ambiguous.
    if (mode == nullptr) mode = GetModeEntry(0u);
    if (mode != nullptr) {
        for (ModeEntry* child = mode->m_firstChild; child != nullptr; child = child->m_nextSibling) {
            if (child != mode->m_firstChild) putChar(',');
            const char* modeName = child->GetModeName();
            if (modeName != nullptr) ParameterUtils::WriteString(modeName, out, length, &position, false, this);
            // Children of mode type 0 are listed by name alone. Others get a dot and the sub
            // mode's name, or its number where it has no name.
            if (child->m_mode.Mode != 0) {
                putChar('.');
                const char* subName = child->GetSubModeName();
                if (subName != nullptr) {
                    ParameterUtils::WriteString(subName, out, length, &position, false, this);
                } else {
                    WriteNumber(child->m_mode.SubMode, text, length, &position);
                }
            }
        }
    }
    // The returned size includes the terminator, so a mode without children gives 1. If the
    // position has reached length, the last byte is given up for the terminator and the position
    // is returned unchanged.
    if (position + 1 <= length) {
        text[position] = '\0';
        return position + 1;
    }
    PSM_LOG(LogError, "Failed to write %lld bytes to binary offset %d, length %d\n", 1LL, position, length);
    text[length - 1] = '\0';
    return position;
}

// The reverse of the shorthand: a ";" list of numeric paths becomes names, with both separators
// kept. Both loops test at the end, so a null list still passes through once and is treated as
// mode type 0.
void ParameterSetManager::GetLirvakModesString(const char* modes, char* out, unsigned int length) {
    if (out == nullptr || length == 0) return;
    out[0] = '\0';
    const char* list = modes != nullptr ? modes : "";
    const size_t listLength = strlen(list);
    size_t position = 0;
    bool firstPath = true;
    do {
        char path[512];
        const unsigned int pathCopied = ParameterUtils::GetSubString(list + position, ';', path, sizeof(path));
        if (!firstPath) Vexo::OsUtils::StrLCat(out, ";", length);
        firstPath = false;
        const size_t pathLength = strlen(path);
        size_t elementPosition = 0;
        bool firstElement = true;
        do {
            char element[512];
            const unsigned int copied =
                ParameterUtils::GetSubString(path + elementPosition, '|', element, sizeof(element));
            if (!firstElement) Vexo::OsUtils::StrLCat(out, "|", length);
            firstElement = false;
            char* dot = strchr(element, '.');
            char typeText[512];
            Vexo::OsUtils::StrLCpy(typeText, element, sizeof(typeText));
            // The copy is cut, not element, because the fallback below appends the original text
            // from the dot on.
            if (dot != nullptr) typeText[dot - element] = '\0';
            const uint16_t modeType = NumberLow16(typeText);
            const uint16_t subMode = dot != nullptr ? NumberLow16(dot + 1) : 0;
            const char* modeName = ModeNames::GetModeName(modeType);
            if (modeName != nullptr) Vexo::OsUtils::StrLCat(out, modeName, length);
            const char* subName = ModeNames::GetSubModeName(modeType, subMode);
            // This also applies to an element without a dot: its sub mode counts as 0, and the
            // name of sub mode 0 is added if there is one.
            if (subName != nullptr) {
                Vexo::OsUtils::StrLCat(out, ".", length);
                Vexo::OsUtils::StrLCat(out, subName, length);
            } else if (modeType != 0 && dot != nullptr) {
                // An unnamed sub mode keeps its text as given, so ".7" stays ".7".
                Vexo::OsUtils::StrLCat(out, dot, length);
            }
            elementPosition += copied + 1;
        } while (elementPosition < pathLength);
        position += pathCopied + 1;
    } while (position < listLength);
}

void ParameterSetManager::GetActiveModes(char* out, unsigned int length) {
    if (out == nullptr || length == 0) return;
    ParameterMutexLock moduleLock(TreeReadMutex(), true);
    const bool lazy = IsLazyFileMode();
    // Taken after the tree mutex and released by hand at the end. A return added in between would
    // leave it locked.
    if (lazy) m_loadMutex.Lock(false);
    out[0] = '\0';

    PList<ModeEntry*> collected(1);
    // Set by the first inactive entry and never reset, so the order of m_loadedModes matters:
    // always-loaded entries before that point can be collected, and those after it are passed
    // over.
    bool skipAlwaysLoaded = false;
    for (uint32_t i = 0; i < m_loadedModes.m_count; ++i) {
        ModeEntry* entry = m_loadedModes[i];
        if (entry == nullptr) continue;
        if (!entry->IsActive()) {
            skipAlwaysLoaded = true;
            continue;
        }
        if (skipAlwaysLoaded && entry->m_alwaysLoaded) continue;
        // Keeps the deepest active mode of a branch. If 0.0, its child 2.2 and that one's child
        // 3.1 come in this order, they take the same slot in turn and one path remains. An entry
        // unrelated to those collected gets its own slot.
        bool placed = false;
        for (uint32_t k = 0; k < collected.m_count; ++k) {
            ModeEntry* other = collected[k];
            if (entry->IsParent(other)) {
                collected.m_items[k] = entry;  // deeper than a collected ancestor: takes its place
                placed = true;
                break;
            }
            if (other->IsParent(entry)) {
                placed = true;  // a collected entry lies below it already
                break;
            }
        }
        if (!placed) collected.Insert(collected.m_count, entry);
    }

    // Zero-filled because StrLCat appends to an existing string. Numeric paths are gathered here
    // first, and the names go to out in a single conversion afterwards.
    char work[1024] = {};
    for (uint32_t k = 0; k < collected.m_count; ++k) {
        char path[kModePathSize] = {};
        collected[k]->GetModePath(path, sizeof(path));
        if (k > 0) Vexo::OsUtils::StrLCat(work, ";", sizeof(work));
        Vexo::OsUtils::StrLCat(work, path, sizeof(work));
    }
    GetLirvakModesString(work, out, length);
    if (lazy) m_loadMutex.Unlock(false);
}
