#pragma once

// The view state a project file keeps beside its data (IProject WorkspaceData): which design and
// configuration windows were open, each with its sub-document's own display block, its window
// placement and its splitter layout. Entries name data-model items by identifier only.
//
// Layout: schema word; D (designs), the current design, and from version 3 C (configurations)
// and a reserved 0; then D + C entries, designs first: present (0 ends the entry), the item's
// 16-byte identifier, and a sub-block of n bytes holding the sub-document's block, has-window,
// and when that is not 0 the window placement and the splitter layout.
#include "com/ComTypes.h"
#include "mfc/Archive.h"
#include "win/WinTypes.h"
#include "workspace/WindowState.h"

#include <functional>
#include <span>
#include <vector>

inline constexpr WORD kViewStateSchema = 0x0304;

struct ViewStateWindow
{
    WindowPlacement placement;
    SplitterLayout layout;
    friend bool operator==(const ViewStateWindow&, const ViewStateWindow&) = default;
};

// One open sub-document as the project writes it.
struct ViewStateEntry
{
    bool hasWindow = false; // without a window the entry is written as not present
    GUID item{};
    std::function<void(CArchive&)> serializeState; // the sub-document's block, storing
    ViewStateWindow window;
};

void StoreViewState(CArchive& ar, LONG currentDesign, std::span<const ViewStateEntry> designs,
                    std::span<const ViewStateEntry> configurations);
std::vector<BYTE> ViewStateBytes(LONG currentDesign, std::span<const ViewStateEntry> designs,
                                 std::span<const ViewStateEntry> configurations);

enum class ViewStateItemKind { other, speakerDesign, configuration };

// What the project does with the entries of a block being read.
class IViewStateRestorer
{
public:
    virtual ~IViewStateRestorer() = default;
    // What the identifier names in the project; `other` for a missing item, a room design or
    // anything else, whose entry is then passed over.
    virtual ViewStateItemKind KindOf(const GUID& item) = 0;
    // Makes the sub-document of the item and reads its block (its Serialize, loading).
    virtual void RestoreDesign(const GUID& item, CArchive& ar) = 0;
    virtual void RestoreConfiguration(const GUID& item, CArchive& ar) = 0;
    // The window of the sub-document just restored.
    virtual void RestoreWindow(ViewStateItemKind kind, const ViewStateWindow& window) = 0;
};

struct ViewStateHead
{
    int version = 0;
    LONG designCount = 0;
    LONG currentDesign = 0; // read and not used: the last design restored becomes current
    LONG configurationCount = 0;
};

// Throws CArchiveException: badSchema for a refused word; badIndex for a negative count or
// length, a speaker design at or after position D or a configuration before it; endOfFile for a
// block or sub-block that ends early. Exceptions of the restorer pass through.
ViewStateHead LoadViewState(CArchive& ar, IViewStateRestorer& restorer);
ViewStateHead LoadViewState(std::span<const BYTE> block, IViewStateRestorer& restorer);
