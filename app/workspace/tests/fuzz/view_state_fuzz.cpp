// Reads arbitrary bytes as a project's view-state block. The first byte of an item identifier
// chooses what it names (0 a speaker design, 1 a configuration, else nothing); configurations
// read their real display block, designs a few values.
#include "workspace/ConfigViewState.h"
#include "workspace/ViewStateBlock.h"

#include <cstdint>

namespace {

class FuzzRestorer : public IViewStateRestorer
{
public:
    ViewStateItemKind KindOf(const GUID& item) override
    {
        const BYTE first = static_cast<BYTE>(item.Data1 & 0xFF);
        return first == 0   ? ViewStateItemKind::speakerDesign
               : first == 1 ? ViewStateItemKind::configuration
                            : ViewStateItemKind::other;
    }
    void RestoreDesign(const GUID&, CArchive& ar) override
    {
        LONG mode = 0, colour = 0;
        ar >> mode >> colour;
    }
    void RestoreConfiguration(const GUID&, CArchive& ar) override
    {
        ConfigViewState state;
        SerializeConfigViewState(ar, state);
    }
    void RestoreWindow(ViewStateItemKind, const ViewStateWindow& window) override
    {
        (void)FrameGeometryOf(window.placement);
        (void)SplitterSizesOf(window.layout);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzRestorer restorer;
    try {
        LoadViewState(std::span(data, size), restorer);
    } catch (const CArchiveException&) {
    }
    return 0;
}
