#pragma once

// Warning flags kept in memory, with a count of the writes, for tests of the warning models.
#include "widgets/WarningModel.h"

#include <map>

class FakeWarningFlags final : public IWarningFlags
{
public:
    int GetWarningFlag(UINT id, int fallback) override
    {
        const auto it = values.find(id);
        return it == values.end() ? fallback : it->second;
    }
    void SetWarningFlag(UINT id, int value) override
    {
        values[id] = value;
        ++writes;
    }
    bool IsFirstCopy() const override { return firstCopy; }

    std::map<UINT, int> values;
    int writes = 0;
    bool firstCopy = true;
};
