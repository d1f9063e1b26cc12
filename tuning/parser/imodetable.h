#pragma once
// The mode table as module data sees it: the mode entry that a mode id names.

class ModeEntry;

class IModeTable {
public:
    // The entry in slot `modeId` of the mode table, or null when there is no such slot.
    virtual ModeEntry* GetModeEntry(unsigned int modeId) = 0;

protected:
    ~IModeTable() = default;
};
