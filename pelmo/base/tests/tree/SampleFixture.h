/*
 * Gives each test a fresh sample root, its two collections and a sink that records the root's
 * events. SetUp connects the sink and then fetches the collections; tests act on them and compare
 * what TakeEvents returns. TearDown disconnects the sink before giving up its reference.
 */
#pragma once

// A sample root with a recording sink advised, for the object base's tests.
#include "SampleTree.h"

#include "../PelmoTestClasses.h"

#include "com/EnumVariant.h"

#include <gtest/gtest.h>

namespace sample {

class SampleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = NewRoot();
        ASSERT_TRUE(root);
        Advise(root.Get());
        ASSERT_EQ(root->get_Loose(loose.Put()), S_OK);
        ASSERT_EQ(root->get_Folders(folders.Put()), S_OK);
        // Fetching the collections creates them and may raise events of its own; counting from
        // here keeps those out of the first TakeEvents.
        seen = sink->Events().size();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when no connection point may have been found.
        if (point)
            point->Unadvise(cookie);
        sink->Release();
    }

    void Advise(IUnknown* target)
    {
        auto container = com::QueryAs<IConnectionPointContainer>(target);
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(IID__IPELMEvents, point.Put()), S_OK);
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    }

    com::ComPtr<ISampleNote> AddNote(const char16_t* name)
    {
        com::ComPtr<ISampleNote> note;
        EXPECT_EQ(loose->Add(com::ComBstr(name), note.Put()), S_OK);
        return note;
    }

    static std::u16string NameOf(IDispatch* object)
    {
        com::ComVariant name;
        com::GetPropertyByDispid(object, PQ_DISPNAME, &name);
        // A missing or non-text property gives "?", so a comparison fails instead of reading a
        // wrong VARIANT member.
        return V_VT(&name) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&name))) : u"?";
    }
    static std::u16string IdOf(IDispatch* object)
    {
        com::ComVariant id;
        com::GetPropertyByDispid(object, PQ_DISPID, &id);
        return V_VT(&id) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&id))) : u"?";
    }

    // The events heard since the last call, as (kind, type) pairs.
    std::vector<std::pair<DISPID, LONG>> TakeEvents()
    {
        std::vector<std::pair<DISPID, LONG>> heard;
        const auto events = sink->Events();
        // With 2 events seen and 5 recorded, this returns the last 3 and moves the mark to 5.
        for (std::size_t i = seen; i < events.size(); ++i)
            heard.emplace_back(events[i].kind, events[i].eventType);
        seen = events.size();
        return heard;
    }

    // Members are destroyed in reverse order, so the root is let go after its collections and the
    // connection point.
    com::ComPtr<ISampleRoot> root;
    com::ComPtr<ISampleNotes> loose;
    com::ComPtr<ISampleFolders> folders;
    pelmo_test::CRecordingSink* sink = new pelmo_test::CRecordingSink();
    com::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    std::size_t seen = 0;
};

// The set top bit makes each of these a negative HRESULT, so FAILED() holds for them.
inline constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
inline constexpr HRESULT kNotLocated = static_cast<HRESULT>(0x80040FAB);
inline constexpr HRESULT kReferenced = static_cast<HRESULT>(0x80040FA8);
inline constexpr HRESULT kNotAllRemoved = static_cast<HRESULT>(0x80040FB2);
inline constexpr HRESULT kModifiedBeforeLoad = static_cast<HRESULT>(0x80040FAD);
inline constexpr HRESULT kFormat = static_cast<HRESULT>(0x80040FAE);

} // namespace sample
