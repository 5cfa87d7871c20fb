/*
 * Declares the COM-style interfaces for the room part of a project's object tree. From the project
 * the path runs through the room list to a room, which splits into two branches: positions holding
 * measurements, and correction groups holding corrections. Each level pairs a collection, which
 * hands out items by index and adds them by name, with its item type. Parent climbs one level and
 * Root goes straight to the project. Results come back through the last pointer argument while the
 * HRESULT carries success or failure. Binary callers depend on the declaration order, so
 * reordering members changes which method a compiled call reaches.
 */
#pragma once

// The rooms of a project: each room with its listening positions (and the measurements taken
// at each) and its groups of room corrections. Members of an enumeration type take its
// underlying LONG, as the dispatch layer passes them.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/ClassIids.h"

// Forward declarations are enough because only pointers to these types appear below. Parents and
// children name each other, so no order of full definitions could satisfy them all.
struct IProject;
struct IRoomEQs;
struct IRoomEQ;
struct IRoomPosition;
struct IRoomCorrectionGroup;
struct IRoomPositions;
struct IRoomMeasurements;
struct IRoomCorrectionGroups;
struct IRoomCorrections;

// Leaf of the correction branch: it has no child collection, and its payload travels as one
// VARIANT.
struct IRoomCorrection : _Collectable
{
    static constexpr IID iid = IID_IRoomCorrection;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    // Under COM rules a by-value argument stays the caller's property, so an implementation has to
    // copy whatever it keeps.
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Parent(IRoomCorrections** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, so
    // lifetime stays with reference counting, and the destructor takes no slot in the method
    // table.
    ~IRoomCorrection() = default;
};

struct IRoomCorrections : _Collection
{
    static constexpr IID iid = IID_IRoomCorrections;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, IRoomCorrection** pVal) = 0;
    // Creates the item and returns it in the same call; by COM convention the caller owns the
    // returned reference and must release it.
    virtual HRESULT Add(BSTR sName, IRoomCorrection** pVal) = 0;
    virtual HRESULT get_Parent(IRoomCorrectionGroup** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IRoomCorrections() = default;
};

// Parent and Root have each other's dispids in this interface.
struct IRoomCorrectionGroup : _Collectable
{
    static constexpr IID iid = IID_IRoomCorrectionGroup;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(IRoomCorrectionGroups** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Corrections(IRoomCorrections** pVal) = 0;

protected:
    ~IRoomCorrectionGroup() = default;
};

// Parent and Root have each other's dispids in this interface.
struct IRoomCorrectionGroups : _Collection
{
    static constexpr IID iid = IID_IRoomCorrectionGroups;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(IRoomEQ** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Item(LONG Index, IRoomCorrectionGroup** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IRoomCorrectionGroup** pVal) = 0;

protected:
    ~IRoomCorrectionGroups() = default;
};

// Leaf of the position branch. It carries two independent VARIANT payloads, the measured data and
// the configuration data, beside its scalar settings.
struct IRoomMeasurement : _Collectable
{
    static constexpr IID iid = IID_IRoomMeasurement;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Parent(IRoomMeasurements** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_ConfigData(VARIANT* pVal) = 0;
    virtual HRESULT put_ConfigData(VARIANT newVal) = 0;
    // SHORT in the interface although the implementing class stores a LONG, so values are widened
    // on put and narrowed on get.
    virtual HRESULT get_Channel(SHORT* pVal) = 0;
    virtual HRESULT put_Channel(SHORT newVal) = 0;
    // A LONG here but a FLOAT on the enclosing position, so code moving a rate between the two
    // levels has to convert it.
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;
    virtual HRESULT get_IOConfig(LONG* pVal) = 0; // a PQIOConfig
    virtual HRESULT put_IOConfig(LONG newVal) = 0;

protected:
    ~IRoomMeasurement() = default;
};

struct IRoomMeasurements : _Collection
{
    static constexpr IID iid = IID_IRoomMeasurements;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, IRoomMeasurement** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IRoomMeasurement** pVal) = 0;
    virtual HRESULT get_Parent(IRoomPosition** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IRoomMeasurements() = default;
};

// Parent and Root have each other's dispids in this interface.
struct IRoomPosition : _Collectable
{
    static constexpr IID iid = IID_IRoomPosition;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(IRoomPositions** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT get_Measurements(IRoomMeasurements** pVal) = 0;
    virtual HRESULT get_SampleRate(FLOAT* pVal) = 0;
    virtual HRESULT put_SampleRate(FLOAT newVal) = 0;
    virtual HRESULT get_Scale(FLOAT* pVal) = 0;
    virtual HRESULT put_Scale(FLOAT newVal) = 0;

protected:
    ~IRoomPosition() = default;
};

// Root comes before Parent here, the reverse of the measurement list. Both take a pointer to an
// interface pointer, so a binary caller using the wrong order would receive an object of another
// type without any compile error.
struct IRoomPositions : _Collection
{
    static constexpr IID iid = IID_IRoomPositions;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, IRoomPosition** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IRoomEQ** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IRoomPosition** pVal) = 0;

protected:
    ~IRoomPositions() = default;
};

// A room joins the two branches and holds the measuring settings that belong to the room as a
// whole. Its two child collections can be read but not replaced; their contents change through the
// collections themselves.
struct IRoomEQ : _Collectable
{
    static constexpr IID iid = IID_IRoomEQ;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_CorrectionGroups(IRoomCorrectionGroups** pVal) = 0;
    virtual HRESULT get_Positions(IRoomPositions** pVal) = 0;
    virtual HRESULT get_MeasureStart(FLOAT* pVal) = 0;
    // Start and end are put by separate calls, so a range can be inverted in between: moving 10 to
    // 20 up to 30 to 40 by putting the start first gives 30 to 20 until the end follows.
    virtual HRESULT put_MeasureStart(FLOAT newVal) = 0;
    virtual HRESULT get_MeasureEnd(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureEnd(FLOAT newVal) = 0;
    virtual HRESULT get_MeasSmooth(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasSmooth(FLOAT newVal) = 0;
    virtual HRESULT get_MeasSmoothMethod(LONG* pVal) = 0; // a PQMSmooth
    virtual HRESULT put_MeasSmoothMethod(LONG newVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IRoomEQs** pVal) = 0;
    virtual HRESULT get_EqualiserData(VARIANT* pVal) = 0;
    virtual HRESULT put_EqualiserData(VARIANT newVal) = 0;

protected:
    ~IRoomEQ() = default;
};

// Top of the room tree. It sits directly beneath the project, which is why Parent and Root both
// return IProject here and differ in type at the lower levels.
struct IRoomEQs : _Collection
{
    static constexpr IID iid = IID_IRoomEQs;
    static const com::InterfaceDescription& Description();
    virtual HRESULT Add(BSTR sName, IRoomEQ** pVal) = 0;
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Item(LONG Index, IRoomEQ** pVal) = 0;

protected:
    ~IRoomEQs() = default;
};
