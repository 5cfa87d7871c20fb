/*
 * Passes a config view's state through an archive with one list of statements for both directions.
 * Their order is the stored format, and the schema version decides which later additions are
 * present.
 */
#include "workspace/ConfigViewState.h"

#include "shell/ArchiveHelpers.h"

namespace {

void Serialize(CArchive& ar, LONG& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

} // namespace

int SerializeConfigViewState(CArchive& ar, ConfigViewState& state)
{
    const int version = SerializeSchemaVersion(ar, kConfigViewStateSchema);
    // Loading fills a fresh copy, so a load that throws part way leaves the caller's state as it
    // was.
    ConfigViewState read = ar.IsStoring() ? state : ConfigViewState{};
    if (ar.IsStoring())
        read.reserved = {0, 0};
    Serialize(ar, read.eqColourCycleIndex);
    Serialize(ar, read.eqColour);
    Serialize(ar, read.eqLineStyle);
    if (version >= 2) {
        Serialize(ar, read.reserved[0]);
        Serialize(ar, read.reserved[1]);
    }
    Serialize(ar, read.currentProfile);
    if (ar.IsLoading())
        RequireArchiveRange(read.currentProfile, 0, ConfigViewState::kProfileCount - 1);
    for (auto& row : read.plotColours)
        for (LONG& colour : row)
            Serialize(ar, colour);
    for (auto& row : read.plotLineStyles)
        for (LONG& style : row)
            Serialize(ar, style);
    // Data of version 2 carries the reserved pair but no splitter layout, which then keeps its
    // default.
    if (version >= 3)
        SerializeSplitterLayout(ar, read.layout);
    if (ar.IsLoading())
        state = read;
    return version;
}
