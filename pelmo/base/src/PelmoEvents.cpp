/*
 * Builds the type description of the event interface, giving the three event methods their names,
 * dispatch ids and parameter names.
 */
#include "pelmo/PelmoEvents.h"

const com::InterfaceDescription& _IPELMEvents::Description()
{
    // Built once, on the first call, and shared by later callers. Each ParameterNames call belongs
    // to the Method before it, so the two must stay in pairs.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<_IPELMEvents>(u"_IPELMEvents", u"PELMEvents Interface")
            .TypeFlags(TYPEFLAG_FDISPATCHABLE)
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Method<&_IPELMEvents::CollectionChanged>(
                u"CollectionChanged", DISPID_CollectionChanged, u"method CollectionChanged")
            .ParameterNames({u"pRoot", u"pVal", u"nType"})
            .Method<&_IPELMEvents::ItemChanged>(u"ItemChanged", DISPID_ItemChanged,
                                                u"method ItemChanged")
            .ParameterNames({u"pRoot", u"pVal", u"nType"})
            .Method<&_IPELMEvents::RootChanged>(u"RootChanged", DISPID_RootChanged,
                                                u"method RootChanged")
            .ParameterNames({u"pVal"});
    return description;
}
