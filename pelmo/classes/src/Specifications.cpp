/*
 * Implements a root object with two stored child collections, manufacturers and microphones, and a
 * configs object that is held directly. The stored children are kept as nodes and reached through
 * one shared getter, while the configs pointer is handed over at construction and is neither
 * streamed nor listed among the children. Loading and saving must name the two children in the
 * same order, because the stream holds only their references one after the other.
 */
#include "pelmo/classes/Roots.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/ClassIids.h"
#include "pelmo/classes/Configs.h"

#include "common/SorvanException.h"

namespace {

const ClassRegistration kSpecificationsRegistration(
    ToObjectId(IID_ISpecifications),
    ClassRecord{"CSpecifications", &CreateRootFromStore, &CSpecifications::GetVersion,
                &CObjectNodeT<CSpecifications>::Create});

// The constant exists so that the call runs during static initialisation, before a client can ask
// for an instance.
const bool kSpecificationsCreator =
    SUCCEEDED(SetRootInstanceCreator(CLSID_Specifications, &CSpecifications::CreateInstance));

} // namespace

const CLSID& CSpecifications::ClassId() const
{
    return CLSID_Specifications;
}

HRESULT CSpecifications::FinalConstruct()
{
    // The address of the configs pointer is passed in, so that member belongs to construction and
    // not to LoadRoot.
    return root_children::Construct(*this, CObjectNodeT<CSpecifications>::Create(),
                                    u"SPECIFICATIONS", &m_spConfigs);
}

void CSpecifications::FinalRelease()
{
    // The children are let go before the base class finishes its own release.
    try {
        m_nodeManufacturers.Release();
        m_nodeMicrophones.Release();
        m_spConfigs.Release();
    } catch (const CSorvanException&) {
        // Ignored: nothing of the release reaches a client.
    }
    CRootImpl::FinalRelease();
}

HRESULT CSpecifications::Child(CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out)
{
    return Locked([&] { return root_children::Get(*this, node, iid, out); });
}

HRESULT CSpecifications::get_Manufacturers(IManufacturers** pVal)
{
    return Child(m_nodeManufacturers, IID_IManufacturers, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CSpecifications::get_Microphones(IMicrophones** pVal)
{
    return Child(m_nodeMicrophones, IID_IMicrophones, reinterpret_cast<IDispatch**>(pVal));
}

HRESULT CSpecifications::get_Configs(IConfigs** pVal)
{
    return Locked([&] { return root_children::GetConfigs(m_spConfigs.Get(), pVal); });
}

HRESULT CSpecifications::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, ISpecifications::iid) || IsEqualIID(riid, IID__Root) ? S_OK : S_FALSE;
}

HRESULT CSpecifications::LoadRoot(IStream* stream, DWORD, BOOL)
{
    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> manufacturers, microphones;
    // Both references go into locals first. If the second read fails, the first is discarded too
    // and the members keep their former nodes.
    reader.Own([&] { return root_children::Read(reader, m_store, IID_IManufacturers, &manufacturers); });
    reader.Own([&] { return root_children::Read(reader, m_store, IID_IMicrophones, &microphones); });
    if (!reader.Good()) {
        PropagateErrorInfo();
        return reader.Status(); // nothing taken over
    }
    // An empty reference leaves the member as it is instead of assigning null over it.
    if (manufacturers)
        m_nodeManufacturers.Assign(manufacturers.get());
    if (microphones)
        m_nodeMicrophones.Assign(microphones.get());
    return S_OK;
}

HRESULT CSpecifications::SaveRoot(IStream* stream)
{
    CStreamWriter writer(stream);
    // Manufacturers first, then microphones: LoadRoot reads them back by position.
    writer.Own([&] { return WriteChildReference(writer, m_nodeManufacturers.Get()); });
    writer.Own([&] { return WriteChildReference(writer, m_nodeMicrophones.Get()); });
    // The commit is queued on the writer after both references, so its result also ends up in the
    // status returned below.
    writer.Then([&] { return stream->Commit(STGC_DEFAULT); });
    if (!writer.Good())
        PropagateErrorInfo();
    return writer.Status();
}

HRESULT CSpecifications::FlushChildren(BOOL force)
{
    return root_children::Flush({m_nodeManufacturers.Get(), m_nodeMicrophones.Get()}, force);
}

HRESULT CSpecifications::GetChildCollection(LONG position, VARIANT* out)
{
    // Positions 0 and 1 exist. Position 2 gives S_FALSE even with a null `out`, because the range
    // is tested first.
    if (position < 0 || position >= 2)
        return S_FALSE;
    if (!out)
        return E_POINTER;
    // The variant holds a valid null dispatch before the getter runs, so it is well formed
    // whatever the getter returns.
    VariantInit(out);
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = nullptr;
    IDispatch* child = nullptr;
    const HRESULT hr = position == 0 ? Child(m_nodeManufacturers, IID_IManufacturers, &child)
                                     : Child(m_nodeMicrophones, IID_IMicrophones, &child);
    return root_children::ToVariant(hr, child, out);
}
