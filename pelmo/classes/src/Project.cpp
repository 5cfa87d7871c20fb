/*
 * Implements the project root, which owns six child nodes, a link to a specifications library, a
 * units value and an opaque workspace array. The collection getters all go through Child, which
 * takes the lock and fetches the live object for a node. LoadRoot and SaveRoot are mirror images
 * and must keep the same field order; LoadRoot gathers everything in locals and takes it over only
 * when the whole stream has been read. Replacing the library runs in two passes over the speakers,
 * one before and one after the new library is set.
 */
#include "pelmo/classes/Roots.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/StreamString.h"
#include "pelmo/classes/ClassIids.h"
#include "pelmo/classes/Configs.h"
#include "pelmo/classes/SpeakerCatalogue.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"
#include "common/SorvanException.h"

namespace {

// The store needs this record to turn a saved project back into an object: it names the creator,
// the content version and the node factory.
const ClassRegistration kProjectRegistration(ToObjectId(IID_IProject),
                                             ClassRecord{"CProject", &CreateRootFromStore,
                                                         &CProject::GetVersion,
                                                         &CObjectNodeT<CProject>::Create});

// The constant exists for its initialiser, which registers the creator during static
// initialisation, before a client can ask for a project.
const bool kProjectCreator =
    SUCCEEDED(SetRootInstanceCreator(CLSID_Project, &CProject::CreateInstance));

// Content versions at which the root content grew.
constexpr DWORD kFirstWithData = 0x1001;
constexpr DWORD kFirstWithWorkspace = 0x1002;

} // namespace

const CLSID& CProject::ClassId() const
{
    return CLSID_Project;
}

HRESULT CProject::FinalConstruct()
{
    return root_children::Construct(*this, CObjectNodeT<CProject>::Create(), u"PROJECT",
                                    &m_spConfigs);
}

void CProject::FinalRelease()
{
    try {
        m_nodeSpeakerEQs.Release();
        m_nodeExperiments.Release();
        m_nodeCrossoverConfigs.Release();
        m_nodeRooms.Release();
        m_nodeBoxCfgs.Release();
        m_nodeData.Release();
        m_spSpecifications.Release();
        m_spConfigs.Release();
        CRootImpl::FinalRelease();
        // The project owns this array. Clearing the member after the destroy keeps a later pass
        // from freeing it twice.
        if (m_workspaceData) {
            SafeArrayDestroy(m_workspaceData);
            m_workspaceData = nullptr;
        }
    } catch (const CSorvanException&) {
        // Never reaches a client: only the thread's error information tells of it.
        ReportErrorText(CLSID_Project, FormatInternalError(__FILE__, __LINE__), IID_IProject,
                        PelmoErrorResult(IDS_E_INTERNAL));
    }
}

HRESULT CProject::Child(CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out)
{
    // The node goes in by reference, so the helper works on the member itself and not on a copy.
    return Locked([&] { return root_children::Get(*this, node, iid, out); });
}

HRESULT CProject::get_Experiments(IExperiments** pVal)
{
    return Child(m_nodeExperiments, IID_IExperiments, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_SpeakerEQs(ISpeakerEQs** pVal)
{
    return Child(m_nodeSpeakerEQs, IID_ISpeakerEQs, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_CrossoverConfigs(ICrossoverConfigs** pVal)
{
    return Child(m_nodeCrossoverConfigs, IID_ICrossoverConfigs,
                 reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_Rooms(IRoomEQs** pVal)
{
    return Child(m_nodeRooms, IID_IRoomEQs, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_BoxCfgs(IBoxCfgs** pVal)
{
    return Child(m_nodeBoxCfgs, IID_IBoxCfgs, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_Data(IData** pVal)
{
    return Child(m_nodeData, IID_IData, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CProject::get_Specifications(ISpecifications** pVal)
{
    return Locked([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        // A project without a library is a normal state: the caller gets S_OK and a null pointer,
        // and has to test the pointer.
        if (!m_spSpecifications)
            return S_OK;
        return m_spSpecifications->QueryInterface(ISpecifications::iid,
                                                  reinterpret_cast<void**>(pVal));
    });
}

HRESULT CProject::put_Specifications(ISpecifications* newVal)
{
    return Locked([&]() -> HRESULT {
        if (!newVal)
            return E_POINTER;
        // Holds the new library for the whole exchange, as the calls into the speakers below could
        // otherwise outlast the caller's reference.
        com::ComPtr<ISpecifications> held(newVal);
        // The speakers drop their links into the old library before the new one is taken.
        com::ComPtr<ISpeakerEQs> speakers;
        // Stays 0 when there is no speaker node. The second loop then does not run, and the null
        // speakers pointer is never used.
        LONG count = 0;
        if (m_nodeSpeakerEQs) {
            HRESULT hr = get_SpeakerEQs(speakers.Put());
            if (SUCCEEDED(hr))
                hr = speakers->get_Count(&count);
            // Items count from 1. The first failure ends the loop through the SUCCEEDED test and
            // keeps its code in hr.
            for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
                com::ComPtr<ISpeakerEQ> speaker;
                hr = speakers->get_Item(i, speaker.Put());
                if (SUCCEEDED(hr))
                    hr = ResetSpeakerCatalogLinks(speaker.Get());
            }
            // Leaves before the assignment, so the project still refers to the old library if a
            // speaker could not be reset.
            if (FAILED(hr)) {
                PropagateErrorInfo();
                return hr;
            }
        }
        // Must come before the reload, so that a speaker which asks the project for its library
        // while loading gets the new one.
        m_spSpecifications = held;
        // The second pass loads each speaker from its stored state again, now against the new
        // library.
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<ISpeakerEQ> speaker;
            const HRESULT hr = speakers->get_Item(i, speaker.Put());
            if (FAILED(hr)) {
                PropagateErrorInfo();
                return hr;
            }
            LoadSpeakerFromStore(speaker.Get()); // a speaker that cannot load keeps its links
        }
        return S_OK;
    });
}

HRESULT CProject::get_Configs(IConfigs** pVal)
{
    return Locked([&] { return root_children::GetConfigs(m_spConfigs.Get(), pVal); });
}

HRESULT CProject::get_Units(LONG* pVal)
{
    return Locked([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = m_units;
        return S_OK;
    });
}

HRESULT CProject::put_Units(LONG newVal)
{
    return Locked([&] {
        m_units = newVal;
        return S_OK;
    });
}

HRESULT CProject::get_WorkspaceData(VARIANT* pVal)
{
    return Locked([&] { return ArrayToVariant(pVal, m_workspaceData, PQ_UI1); });
}

HRESULT CProject::put_WorkspaceData(VARIANT newVal)
{
    return Locked([&]() -> HRESULT {
        HRESULT hr = VariantToArray(&newVal, &m_workspaceData, -1);
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        // Announced under the project's own identity and node ID, since the workspace belongs to
        // the root and not to a child.
        return NotifyChange(kRootChanged, Identity(), m_node->m_id, PQ_EV_DATA_CHANGE, true);
    });
}

HRESULT CProject::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IProject::iid) || IsEqualIID(riid, IID__Root) ? S_OK : S_FALSE;
}

CSpecifications* CProject::GetSpecificationsObject()
{
    if (!m_spSpecifications)
        return nullptr;
    // COM guarantees a stable pointer per object only for IUnknown, so the object is looked up by
    // that and not by the ISpecifications pointer.
    com::ComPtr<IUnknown> identity;
    if (FAILED(m_spSpecifications->QueryInterface(IID_IUnknown,
                                                  reinterpret_cast<void**>(identity.Put()))))
        return nullptr;
    return UnknownToObject<CSpecifications>(identity.Get());
}

HRESULT CProject::LoadRoot(IStream* stream, DWORD loadVersion, BOOL)
{
    // The high 16 bits play no part in the comparisons below: 0x00011002 is treated as 0x1002.
    const DWORD version = loadVersion & 0xFFFF;
    CStreamReader reader(stream);
    // Held in locals so that a stream that breaks off halfway leaves the project's own nodes as
    // they were.
    TInstancePtr<CObjectNode> speakers, experiments, crossovers, rooms, boxCfgs, data;
    // The references carry no tag that is checked here, so this order is the format: speakers,
    // experiments, crossovers, rooms, boxes, exactly as SaveRoot writes them.
    reader.Own([&] { return root_children::Read(reader, m_store, IID_ISpeakerEQs, &speakers); });
    reader.Own([&] { return root_children::Read(reader, m_store, IID_IExperiments, &experiments); });
    reader.Own([&] { return root_children::Read(reader, m_store, IID_ICrossoverConfigs, &crossovers); });
    reader.Own([&] { return root_children::Read(reader, m_store, IID_IRoomEQs, &rooms); });
    reader.Own([&] { return root_children::Read(reader, m_store, IID_IBoxCfgs, &boxCfgs); });

    // The catalogue's id and path are a record only: opening never links a library.
    WORD catalogue = 0;
    reader.Get(&catalogue);
    if (catalogue) {
        // Both values are read only to move the stream on to the next field; the ID is ignored and
        // the path freed at once.
        BYTE id[16];
        reader.Read(id, sizeof id);
        BSTR path = nullptr;
        reader.Own([&] { return ReadStreamString(reader, &path); });
        SysFreeString(path);
    }

    if (version >= kFirstWithData) {
        reader.Own([&] { return root_children::Read(reader, m_store, IID_IData, &data); });
    } else if (reader.Good()) {
        // Older files have no Data collection: a new, empty one, entered on first use.
        const ClassRecord* record = ClassMap::Get().Find(ToObjectId(IID_IData));
        if (!record)
            return E_NOINTERFACE;
        // The node is made through the class map, as only its interface ID is known here. As in
        // AddNamedItem, the creation reference is released once data holds its own.
        CObjectNode* node = record->createNode();
        data = node;
        node->Release();
        // The new node needs an ID of its own, because none came from the stream. A failure is
        // noted in the reader and caught by the common test below.
        reader.Note(NewObjectID(data.get()));
    }

    SAFEARRAY* workspace = nullptr;
    if (version >= kFirstWithWorkspace)
        reader.Then([&] { return ReadSafeArray(stream, &workspace); });
    // One test for all the reads above. The array is a raw pointer, so it has to be freed by hand
    // here, while the node pointers clean up after themselves.
    if (!reader.Good()) {
        if (workspace)
            SafeArrayDestroy(workspace);
        PropagateErrorInfo();
        return reader.Status(); // nothing taken over
    }

    // Pairs each member with its local. A reference that came back null leaves the member's
    // present node alone instead of clearing it.
    for (auto [pointer, node] : {std::pair{&m_nodeSpeakerEQs, &speakers},
                                 {&m_nodeExperiments, &experiments},
                                 {&m_nodeCrossoverConfigs, &crossovers},
                                 {&m_nodeRooms, &rooms},
                                 {&m_nodeBoxCfgs, &boxCfgs},
                                 {&m_nodeData, &data}})
        if (node->get())
            pointer->Assign(node->get());
    // Ownership of the array passes to the member, after the old one is freed. Content older than
    // 0x1002 has no array, so whatever the member holds stays.
    if (version >= kFirstWithWorkspace) {
        if (m_workspaceData)
            SafeArrayDestroy(m_workspaceData);
        m_workspaceData = workspace;
    }
    return S_OK;
}

HRESULT CProject::SaveRoot(IStream* stream)
{
    CStreamWriter writer(stream);
    for (CObjectNode* node : {m_nodeSpeakerEQs.Get(), m_nodeExperiments.Get(),
                              m_nodeCrossoverConfigs.Get(), m_nodeRooms.Get(), m_nodeBoxCfgs.Get()})
        writer.Own([&] { return WriteChildReference(writer, node); });

    // Null without a library, and also if the library's object cannot be resolved; in both cases a
    // 0 is written and LoadRoot skips the ID and path.
    CSpecifications* catalogue = GetSpecificationsObject();
    writer.Put<WORD>(catalogue ? 1 : 0);
    if (catalogue) {
        writer.Write(catalogue->m_node->m_id.data(), 16);
        // Stays null for a library that has no path, and is passed to the string writer that way.
        BSTR path = nullptr;
        if (catalogue->m_path) {
            path = SysAllocStringLen(catalogue->m_path->data(),
                                     static_cast<UINT>(catalogue->m_path->size()));
            if (!path)
                writer.Note(E_OUTOFMEMORY);
        }
        writer.Own([&] { return WriteStreamString(writer, path); });
        SysFreeString(path);
    }

    // Data comes after the catalogue block and not beside the other five references, because it
    // joined the format later and older content ends before it.
    writer.Own([&] { return WriteChildReference(writer, m_nodeData.Get()); });
    writer.Then([&] { return WriteSafeArray(stream, m_workspaceData); });
    // The commit comes last, when the complete content has been handed to the stream.
    writer.Then([&] { return stream->Commit(STGC_DEFAULT); });
    if (!writer.Good())
        PropagateErrorInfo();
    return writer.Status();
}

HRESULT CProject::FlushChildren(BOOL force)
{
    return root_children::Flush({m_nodeSpeakerEQs.Get(), m_nodeExperiments.Get(),
                                 m_nodeCrossoverConfigs.Get(), m_nodeRooms.Get(),
                                 m_nodeBoxCfgs.Get(), m_nodeData.Get()},
                                force);
}

HRESULT CProject::GetChildCollection(LONG position, VARIANT* out)
{
    // Valid positions are 0 to 5; position 6 gives S_FALSE, even with a null out.
    if (position < 0 || position >= 6)
        return S_FALSE;
    if (!out)
        return E_POINTER;
    VariantInit(out);
    // Makes the result a valid, empty object variant before a child is fetched, so a failure below
    // does not leave it undefined.
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = nullptr;
    IDispatch* child = nullptr;
    HRESULT hr = E_UNEXPECTED;
    // This numbering is separate from the stream order: position 1 is the crossovers, whereas the
    // second reference in the stream is the experiments.
    switch (position) {
    case 0:
        hr = Child(m_nodeSpeakerEQs, IID_ISpeakerEQs, &child);
        break;
    case 1:
        hr = Child(m_nodeCrossoverConfigs, IID_ICrossoverConfigs, &child);
        break;
    case 2:
        hr = Child(m_nodeRooms, IID_IRoomEQs, &child);
        break;
    case 3:
        hr = Child(m_nodeExperiments, IID_IExperiments, &child);
        break;
    case 4:
        hr = Child(m_nodeBoxCfgs, IID_IBoxCfgs, &child);
        break;
    case 5:
        hr = Child(m_nodeData, IID_IData, &child);
        break;
    }
    // The result and the child are handed over together, so the helper settles both the success
    // and the failure case.
    return root_children::ToVariant(hr, child, out);
}
