#pragma once

// What the tests of the persistent classes share: new roots, a recording event sink, a
// temporary folder with settings of its own, and readers of saved files.
#include "../../base/tests/PelmoTestClasses.h"

#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/Roots.h"

#include "com/Bstr.h"
#include "com/ErrorInfo.h"
#include "storage/Storage.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace class_test {

namespace fs = std::filesystem;

inline com::ComPtr<IProject> NewProject()
{
    com::ComPtr<IProject> project;
    EXPECT_EQ(CProject::CreateInstance(IProject::iid, project.PutVoid()), S_OK);
    return project;
}

inline com::ComPtr<ISpecifications> NewSpecifications()
{
    com::ComPtr<ISpecifications> specifications;
    EXPECT_EQ(CSpecifications::CreateInstance(ISpecifications::iid, specifications.PutVoid()),
              S_OK);
    return specifications;
}

// "Maker"'s "Model" in `specifications`, with a model configuration of the library's first
// configuration (single amp).
struct MakerModel
{
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfig> modelConfig;
};

inline MakerModel AddMakerModel(ISpecifications* specifications)
{
    MakerModel made;
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IManufacturer> manufacturer;
    com::ComPtr<IModels> models;
    com::ComPtr<IModelConfigs> modelConfigs;
    com::ComPtr<IConfigs> configs;
    com::ComPtr<IConfig> single;
    EXPECT_EQ(specifications->get_Manufacturers(manufacturers.Put()), S_OK);
    EXPECT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), manufacturer.Put()), S_OK);
    EXPECT_EQ(manufacturer->get_Models(models.Put()), S_OK);
    EXPECT_EQ(models->Add(com::ComBstr(u"Model"), made.model.Put()), S_OK);
    EXPECT_EQ(made.model->get_ModelConfigs(modelConfigs.Put()), S_OK);
    EXPECT_EQ(specifications->get_Configs(configs.Put()), S_OK);
    EXPECT_EQ(configs->get_Item(1, single.Put()), S_OK);
    EXPECT_EQ(modelConfigs->Add(single.Get(), made.modelConfig.Put()), S_OK);
    return made;
}

// The description of the calling thread's error information, or "" when there is none.
inline std::u16string ErrorText()
{
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info)
        return u"";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::u16string result(com::BstrView(text));
    SysFreeString(text);
    return result;
}

inline std::u16string TextOf(BSTR text)
{
    return std::u16string(com::BstrView(text));
}

// Records every event of the roots it is advised to; Take() gives those heard since the
// last call as (kind, type) pairs: kind 1 CollectionChanged, 2 ItemChanged, 3 RootChanged.
class EventRecorder
{
public:
    EventRecorder() = default;
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;
    ~EventRecorder()
    {
        for (auto& [point, cookie] : m_points)
            point->Unadvise(cookie);
        m_sink->Release();
    }

    void Advise(IUnknown* root)
    {
        auto container = com::QueryAs<IConnectionPointContainer>(root);
        ASSERT_TRUE(container);
        com::ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(IID__IPELMEvents, point.Put()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(m_sink, &cookie), S_OK);
        m_points.emplace_back(point, cookie);
    }

    std::vector<std::pair<DISPID, LONG>> Take()
    {
        std::vector<std::pair<DISPID, LONG>> heard;
        const auto events = m_sink->Events();
        for (std::size_t i = m_seen; i < events.size(); ++i)
            heard.emplace_back(events[i].kind, events[i].eventType);
        m_seen = events.size();
        return heard;
    }
    // The full records heard since the last Take or TakeRecords.
    std::vector<pelmo_test::ReceivedEvent> TakeRecords()
    {
        const auto events = m_sink->Events();
        std::vector<pelmo_test::ReceivedEvent> heard(events.begin() + m_seen, events.end());
        m_seen = events.size();
        return heard;
    }

private:
    pelmo_test::CRecordingSink* m_sink = new pelmo_test::CRecordingSink();
    std::vector<std::pair<com::ComPtr<IConnectionPoint>, DWORD>> m_points;
    std::size_t m_seen = 0;
};

// A temporary folder that is also the settings and runtime folder (so the "UseTypeLibNames"
// switch and the file locks are the test's own); removed with everything in it.
class TempFolder : public sorvan::testing::TempFolder
{
public:
    TempFolder()
        : sorvan::testing::TempFolder("pelmo-classes", {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
    {
        ResetUseTypeLibNamesCache();
    }
    // The switch is read again on next use, under whatever settings folder is current then.
    ~TempFolder() { ResetUseTypeLibNamesCache(); }

    // A file path in the folder as a BSTR for OpenFile and SaveFileAs.
    com::ComBstr File(const std::string& name) const
    {
        return com::ComBstr(com::Utf16FromUtf8((Path() / name).string()));
    }
};

// The bytes of one stream of a saved compound file; empty with *result set when it fails.
inline std::vector<BYTE> ReadStream(const fs::path& file, const std::u16string& name,
                                    HRESULT* result)
{
    std::vector<BYTE> bytes;
    com::ComPtr<IStorage> storage;
    *result = StgOpenStorage(file.string().c_str(), nullptr,
                             STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                             storage.Put());
    if (FAILED(*result))
        return bytes;
    com::ComPtr<IStream> stream;
    *result = storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  stream.Put());
    if (FAILED(*result))
        return bytes;
    CStreamReader reader(stream.Get());
    bytes.resize(static_cast<std::size_t>(reader.Remaining()));
    if (!bytes.empty())
        *result = reader.Read(bytes.data(), static_cast<ULONG>(bytes.size()));
    return bytes;
}

// The stream of an object of the data model in a saved file (named after its object id).
inline std::vector<BYTE> ReadObjectStream(const fs::path& file, IDispatch* object, HRESULT* result)
{
    com::ComVariant id;
    *result = com::GetPropertyByDispid(object, PQ_DISPID, &id);
    if (FAILED(*result) || V_VT(&id) != VT_BSTR)
        return {};
    return ReadStream(file, ObjectIdStreamName(ObjectIdFromText(V_BSTR(&id))), result);
}

// Replaces (or adds) one stream of a saved file, to build old or damaged layouts.
inline HRESULT WriteStream(const fs::path& file, const std::u16string& name,
                           const std::vector<BYTE>& bytes)
{
    com::ComPtr<IStorage> storage;
    HRESULT hr = StgOpenStorage(file.string().c_str(), nullptr,
                                STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, nullptr, 0,
                                storage.Put());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IStream> stream;
    hr = storage->CreateStream(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                               0, stream.Put());
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (SUCCEEDED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    return hr;
}

// Little-endian byte builders for expected stream contents.
class Bytes
{
public:
    Bytes& U16(unsigned value) { return Raw(value, 2); }
    Bytes& U32(unsigned long value) { return Raw(value, 4); }
    Bytes& I32(long value) { return Raw(static_cast<unsigned long>(value), 4); }
    Bytes& F32(float value)
    {
        unsigned int bits;
        std::memcpy(&bits, &value, 4);
        return Raw(bits, 4);
    }
    Bytes& F64(double value)
    {
        unsigned long long bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<BYTE>(bits >> (8 * i)));
        return *this;
    }
    // A counted UTF-16 text: u32 byte count with the terminator, then the text and terminator.
    Bytes& Text(std::u16string_view text)
    {
        U32(static_cast<unsigned long>((text.size() + 1) * 2));
        for (char16_t c : text)
            U16(c);
        return U16(0);
    }
    Bytes& Append(const std::vector<BYTE>& more)
    {
        m_bytes.insert(m_bytes.end(), more.begin(), more.end());
        return *this;
    }
    const std::vector<BYTE>& Get() const { return m_bytes; }

private:
    Bytes& Raw(unsigned long long value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
        return *this;
    }
    std::vector<BYTE> m_bytes;
};

} // namespace class_test
