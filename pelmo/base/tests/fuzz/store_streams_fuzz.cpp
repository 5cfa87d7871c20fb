// The readers of the directory, the version table, counted strings and child references take
// any bytes a damaged file holds: an error or a result, never a crash or an unbounded
// allocation.
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/StoreStreams.h"
#include "pelmo/StreamString.h"

#include "com/Bstr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Has no live object behind it. It supplies an id and a factory, which is what the readers need to
// build a node from input bytes.
class CFuzzNode : public CObjectNode
{
public:
    static CObjectNode* Create()
    {
        CObjectNode* node = new CFuzzNode();
        // A new node counts zero references, so this gives the caller the one reference it must
        // release.
        node->AddRef();
        return node;
    }
    ObjectId* GetInterfaceID(ObjectId* dest) const override
    {
        *dest = kIid;
        return dest;
    }
    static constexpr ObjectId kIid = MakeObjectId("{8A1F0B2C-0000-4000-8000-000000000001}");
};

DWORD Version()
{
    return 0x80020003;
}

// At namespace scope the constructor runs before the first input arrives. The record is keyed by
// the same kIid that GetInterfaceID reports.
const ClassRegistration registerFuzzClass(CFuzzNode::kIid, ClassRecord{"CFuzz", nullptr, &Version,
                                                                       &CFuzzNode::Create});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The four blocks build their own readers, so they all parse the input from its first
        // byte.
        CByteSpanReader reader(data, size);
        (void)ReadVersionInfo(ClassMap::Get(), reader);
    }
    {
        CObjectStore store;
        CByteSpanReader reader(data, size);
        (void)ReadRootDir(store, ClassMap::Get(), reader);
        // An accepted directory entry must be backed by 52 input bytes. The division rounds down:
        // 103 bytes allow one entry, 51 allow none.
        if (store.Directory().size() > size / 52)
            std::abort();
    }
    {
        CByteSpanReader reader(data, size);
        BSTR text = nullptr;
        // A length stored in the input must not produce a string longer than the whole input.
        if (SUCCEEDED(ReadStreamString(reader, &text)) && text && SysStringByteLen(text) > size)
            std::abort();
        // SysFreeString accepts null, so a failed read needs no branch of its own.
        SysFreeString(text);
    }
    {
        CObjectStore store;
        CByteSpanReader reader(data, size);
        // Declared after the store, so it lets go of its node before the store is destroyed.
        TInstancePtr<CObjectNode> child;
        (void)ReadChildReference(reader, &store, true, &CFuzzNode::Create, &child);
    }
    return 0;
}
