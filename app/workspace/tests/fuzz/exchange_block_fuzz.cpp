// Decodes arbitrary bytes as a drag block and as a clipboard block; what decodes must encode to
// the same bytes. Then the block is resolved as a drop and a paste would resolve it, in a small
// project that stands for whichever root the block names.
#include "shell/ClipboardBlock.h"
#include "workspace/DragBlock.h"

#include "com/Bstr.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/Roots.h"

#include <cstdint>
#include <cstring>

namespace {

// Made once: a project with an experiment in it.
_Root* Project()
{
    static const com::ComPtr<_Root> root = [] {
        com::ComPtr<IProject> project;
        com::ComPtr<IExperiments> experiments;
        com::ComPtr<IExperiment> experiment;
        if (CProject::CreateInstance(IProject::iid, project.PutVoid()) != S_OK ||
            project->get_Experiments(experiments.Put()) != S_OK ||
            experiments->Add(com::ComBstr(u"Run"), experiment.Put()) != S_OK)
            __builtin_trap();
        return com::QueryAs<_Root>(project.Get());
    }();
    return root.Get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const BYTE> block(data, size);
    CDragIds drag;
    if (DecodeDragBlock(block, &drag)) {
        const std::vector<BYTE> again = EncodeDragBlock(drag);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
        _Root* const open[] = {nullptr, Project()};
        (void)ResolveBlockRoot(drag.root, Project(), open);
        (void)FindProjectIndexById(drag.root, open);
        (void)LoadBlockItem(Project(), drag.item);
    }
    CClipboardIds clip;
    if (DecodeClipboardBlock(block, &clip)) {
        const std::vector<BYTE> again = EncodeClipboardBlock(clip);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
    }
    com::ComVariant pasted;
    const ClipboardRootFinder anyRoot = [](const GUID&) { return com::ComPtr<_Root>(Project()); };
    (void)ItemFromClipboardBlock(block, anyRoot, &pasted);
    return 0;
}
