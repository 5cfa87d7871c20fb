// Item and collection streams as a damaged file may hold them: loading an item or a list from
// any bytes gives an error or a result, never a crash or an unbounded allocation.
#include "../tree/SampleTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace sample;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto root = NewRoot();
    com::ComPtr<ISampleFolders> folders;
    if (root->get_Folders(folders.Put()) != S_OK)
        return 0;
    ObjectId folderId;
    {
        com::ComPtr<ISampleFolder> folder;
        if (folders->Add(com::ComBstr(u"f"), folder.Put()) != S_OK)
            return 0;
        folder->put_Value(1);
        folderId = ObjectBaseOf(folder.Get())->Node().m_id;
    }
    auto* impl = static_cast<CSampleRoot*>(root.Get());
    const ObjectId listId = ObjectBaseOf(folders.Get())->Node().m_id;
    // The input as the folder's image, then as the list's.
    if (ImageBlock image = impl->m_store.GetImage(folderId))
        image->assign(data, data + size);
    com::ComPtr<ISampleFolder> loaded;
    if (folders->get_Item(1, loaded.Put()) == S_OK) {
        com::ComPtr<ISampleNotes> notes;
        loaded->get_Notes(notes.Put());
    }
    loaded = nullptr;
    folders = nullptr;
    if (ImageBlock image = impl->m_store.GetImage(listId)) {
        image->assign(data, data + size);
        if (root->get_Folders(folders.Put()) == S_OK) {
            LONG count = 0;
            folders->get_Count(&count);
            for (LONG i = 1; i <= count && i <= 4; ++i) {
                com::ComPtr<ISampleFolder> item;
                folders->get_Item(i, item.Put());
            }
        }
    }
    return 0;
}
