/*
 * Declares two object trees that meet at ICorrection. In the first, a speaker configuration owns
 * an ICorrections collection, and each correction in it carries its measurement, tolerances,
 * smoothing settings and data arrays. In the second, a calibration template holds correction
 * groups, a group holds a link collection, and each link points across to a correction of the
 * first tree. Callers go down with Item or a collection property and up with Parent, while Root
 * jumps to the project. Results come back through the last pointer argument, with the HRESULT
 * telling whether it was filled.
 */
#pragma once

// The speaker corrections of a speaker configuration, the correction sets of a calibration
// template and the links of a set to corrections. Enumerated values travel as LONG: the
// comment beside each names its enumeration.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/ClassIids.h"

// Pointers to these types are all the signatures need, so forward declarations suffice. They also
// break the cycles: ICorrection returns its ICorrections, which in turn hands out ICorrection.
struct IProject;
struct IMeasurement;
struct ISpkrEQConfig;
struct ISpkrEQDesign;
struct ICorrections;
struct ISpkrCorrectionGroups;
struct ISpkrCorrectionLinks;

// The declaration order of the virtual methods is the vtable layout that callers are compiled
// against, so inserting, removing or reordering one changes which method an existing caller
// reaches.
struct ICorrection : _Collectable
{
    // Being a static constant of the type, the id can be reached from a template that knows only
    // the interface, as CLocatedLink does with IClass::iid.
    static constexpr IID iid = IID_ICorrection;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Measurement(IMeasurement** pVal) = 0;
    virtual HRESULT put_Measurement(IMeasurement* newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;
    virtual HRESULT get_ActMagError(FLOAT* pVal) = 0;
    virtual HRESULT put_ActMagError(FLOAT newVal) = 0;
    virtual HRESULT get_ActGDError(FLOAT* pVal) = 0;
    virtual HRESULT put_ActGDError(FLOAT newVal) = 0;
    virtual HRESULT get_ActDelay(FLOAT* pVal) = 0;
    virtual HRESULT put_ActDelay(FLOAT newVal) = 0;
    virtual HRESULT get_DisplayPosition(LONG* pVal) = 0;
    virtual HRESULT put_DisplayPosition(LONG newVal) = 0;
    virtual HRESULT get_MeasureScale(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureScale(FLOAT newVal) = 0;
    virtual HRESULT get_MinphaseSmooth(LONG* pVal) = 0;
    virtual HRESULT put_MinphaseSmooth(LONG newVal) = 0;
    virtual HRESULT get_MeasureTweak(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureTweak(FLOAT newVal) = 0;
    virtual HRESULT get_CorrectionScale(FLOAT* pVal) = 0;
    virtual HRESULT put_CorrectionScale(FLOAT newVal) = 0;
    // An indexed property: nSDI comes before the value in both the getter and the setter, so each
    // index has its own delay and one call moves one value.
    virtual HRESULT get_FiltChanDelayMs(SHORT nSDI, FLOAT* pVal) = 0;
    virtual HRESULT put_FiltChanDelayMs(SHORT nSDI, FLOAT newVal) = 0;
    virtual HRESULT get_FWTarget(FLOAT* pVal) = 0;
    virtual HRESULT put_FWTarget(FLOAT newVal) = 0;
    virtual HRESULT get_OptMethod(LONG* pVal) = 0; // a PQOptMethod
    virtual HRESULT put_OptMethod(LONG newVal) = 0;
    // By the COM rules the caller owns the VARIANT a getter fills and clears it with VariantClear.
    // A VARIANT passed to a setter stays the caller's, so an implementation that wants to keep its
    // content has to copy it.
    virtual HRESULT get_VerifyMeas(VARIANT* pVal) = 0;
    virtual HRESULT put_VerifyMeas(VARIANT newVal) = 0;
    virtual HRESULT get_LimitData(VARIANT* pVal) = 0;
    virtual HRESULT put_LimitData(VARIANT newVal) = 0;
    virtual HRESULT get_CrossoverData(VARIANT* pVal) = 0;
    virtual HRESULT put_CrossoverData(VARIANT newVal) = 0;
    virtual HRESULT get_MaxDelay(FLOAT* pVal) = 0;
    virtual HRESULT put_MaxDelay(FLOAT newVal) = 0;
    virtual HRESULT get_GDTol(FLOAT* pVal) = 0;
    virtual HRESULT put_GDTol(FLOAT newVal) = 0;
    virtual HRESULT get_MaxOffset(FLOAT* pVal) = 0;
    virtual HRESULT put_MaxOffset(FLOAT newVal) = 0;
    virtual HRESULT get_MagTol(FLOAT* pVal) = 0;
    virtual HRESULT put_MagTol(FLOAT newVal) = 0;
    virtual HRESULT get_CrossoverMethod(LONG* pVal) = 0; // a PQXover
    virtual HRESULT put_CrossoverMethod(LONG newVal) = 0;
    virtual HRESULT get_MeasSmooth(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasSmooth(FLOAT newVal) = 0;
    virtual HRESULT get_LmtSmooth(FLOAT* pVal) = 0;
    virtual HRESULT put_LmtSmooth(FLOAT newVal) = 0;
    virtual HRESULT get_MeasSmoothMethod(LONG* pVal) = 0; // a PQMSmooth
    virtual HRESULT put_MeasSmoothMethod(LONG newVal) = 0;
    virtual HRESULT get_MeasureStart(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureStart(FLOAT newVal) = 0;
    virtual HRESULT get_MeasureEnd(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureEnd(FLOAT newVal) = 0;
    // Has no setter, so clients can read these names but not change them here. The returned BSTR
    // belongs to the caller, who frees it with SysFreeString.
    virtual HRESULT get_DataName(LONG nIndex, BSTR* pVal) = 0; // nIndex a PQDataName
    virtual HRESULT get_Data2(VARIANT* pVal) = 0;
    virtual HRESULT put_Data2(VARIANT newVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    // Leads to the collection, not to the speaker configuration; that is one step further, through
    // ICorrections::get_Parent. As with other COM out pointers, the caller releases the reference
    // it receives.
    virtual HRESULT get_Parent(ICorrections** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    // Protected, so that code holding an interface pointer cannot delete the object and has to
    // give up its reference with Release. It is not declared virtual, so it adds no slot between
    // the interface methods.
    ~ICorrection() = default;
};

struct ICorrections : _Collection
{
    static constexpr IID iid = IID_ICorrections;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ICorrection** pVal) = 0;
    // Takes the measurement together with the name, so a correction is tied to its source from the
    // start; ICorrection::put_Measurement can change it later.
    virtual HRESULT Add(BSTR sName, IMeasurement* pMeasurement, ICorrection** pVal) = 0;
    virtual HRESULT get_Parent(ISpkrEQConfig** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ICorrections() = default;
};

// A link has two ways out: Parent stays in the template's tree, while Correction crosses to an
// object whose own Parent is an ICorrections. Replacing the target therefore changes the
// reference, not the place of either object.
struct ISpkrCorrectionLink : _Collectable
{
    static constexpr IID iid = IID_ISpkrCorrectionLink;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(ISpkrCorrectionLinks** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Correction(ICorrection** pVal) = 0;
    virtual HRESULT put_Correction(ICorrection* pLinkTo) = 0;

protected:
    ~ISpkrCorrectionLink() = default;
};

// Needed before the collection because the two types refer to each other: the collection returns
// its group as Parent, and the group returns the collection.
struct ISpkrCorrectionGroup;

struct ISpkrCorrectionLinks : _Collection
{
    static constexpr IID iid = IID_ISpkrCorrectionLinks;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ISpkrCorrectionLink** pVal) = 0;
    // Identifies the new link by its target alone; there is no name argument, unlike
    // ICorrections::Add and ISpkrCorrectionGroups::Add.
    virtual HRESULT Add(ICorrection* pLinkTo, ISpkrCorrectionLink** ppVal) = 0;
    virtual HRESULT get_Parent(ISpkrCorrectionGroup** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpkrCorrectionLinks() = default;
};

// Parent and Root of the set and its collection keep the library's dispids, swapped against
// every other interface.
struct ISpkrCorrectionGroup : _Collectable
{
    static constexpr IID iid = IID_ISpkrCorrectionGroup;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(ISpkrCorrectionGroups** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    // Read-only: the group supplies its one link collection, and its content is changed through
    // that collection, not by assigning another one.
    virtual HRESULT get_SpkrCorrectionLinks(ISpkrCorrectionLinks** pVal) = 0;

protected:
    ~ISpkrCorrectionGroup() = default;
};

struct ISpkrCorrectionGroups : _Collection
{
    static constexpr IID iid = IID_ISpkrCorrectionGroups;
    static const com::InterfaceDescription& Description();
    // Parent and Root take the slots ahead of Item and Add here, the reverse of ICorrections, so
    // the two collection layouts are not interchangeable.
    virtual HRESULT get_Parent(ISpkrEQDesign** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Item(LONG Index, ISpkrCorrectionGroup** pVal) = 0;
    virtual HRESULT Add(BSTR sName, ISpkrCorrectionGroup** pVal) = 0;

protected:
    ~ISpkrCorrectionGroups() = default;
};
