/*
 * Gives device-configuration tests a ready project, short ways to reach its configurations,
 * profiles and outputs, and tools to look inside a saved file. Float arrays are built and taken
 * apart column by column, so values given to FloatMatrix come back from MatrixOf in the same
 * order. Stream checks follow a fixed path: save and close the project, read an object's stream by
 * its ID, then split it into header and content.
 */
#pragma once

// What the device-configuration tests share: a project with a configuration, its profiles and
// outputs, saving and reopening, and the object streams of a saved file.
#include "ClassTestSupport.h"

#include "pelmo/classes/BoxCfgInterfaces.h"

#include "com/SafeArray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace boxcfg_test {

using namespace class_test;

inline com::ComBstr Text(const char16_t* text)
{
    return com::ComBstr(text);
}

// The item interface is tried first and the collection interface second. An object with neither
// leaves the BSTR null, and TextOf turns that into the result.
inline std::u16string IdOf(IUnknown* object)
{
    auto item = com::QueryAs<_Collectable>(object);
    com::ComBstr id;
    if (item)
        item->get_ID(id.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        collection->get_ID(id.Put());
    return TextOf(id.Get());
}

inline std::u16string NameOf(IUnknown* object)
{
    com::ComBstr name;
    if (auto item = com::QueryAs<_Collectable>(object))
        item->get_Name(name.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        collection->get_Name(name.Put());
    return TextOf(name.Get());
}

inline LONG CountOf(_Collection* collection)
{
    // Starts at -1 so that a failed call cannot pass for an empty collection.
    LONG count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
}

inline bool IsModified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    // Anything other than a VT_BOOL counts as unmodified, including a variant that a failed call
    // left empty.
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// A rows x columns array of floats (lower bounds 0) filled column by column from `values`.
inline com::ComVariant FloatMatrix(ULONG rows, ULONG columns, const std::vector<float>& values,
                                   VARTYPE vt = VT_R4)
{
    // With this order of bounds the row index runs fastest in memory. Two rows and three columns
    // filled from 1 to 6 give a first row of 1, 3, 5.
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(vt, 2, bounds);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // Surplus values are dropped, and cells without a value keep what SafeArrayCreate put there.
    for (std::size_t i = 0; i < values.size() && i < std::size_t{rows} * columns; ++i) {
        if (vt == VT_R4) {
            static_cast<float*>(data)[i] = values[i];
        } else if (vt == VT_R8) {
            static_cast<double*>(data)[i] = values[i];
        } else {
            // Every type other than VT_R4 and VT_R8 ends up here, so `vt` must otherwise be
            // VT_VARIANT for the element size to fit.
            VARIANT& element = static_cast<VARIANT*>(data)[i];
            V_VT(&element) = VT_R4;
            V_R4(&element) = values[i];
        }
    }
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    // The variant takes over the array itself, so it is not destroyed here.
    V_VT(&value) = static_cast<VARTYPE>(VT_ARRAY | vt);
    V_ARRAY(&value) = array;
    return value;
}

inline com::ComVariant FloatVector(const std::vector<float>& values)
{
    // One dimension with lower bound 0, which MatrixOf reports as n rows and one column.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, values.data(), values.size() * sizeof(float));
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = array;
    return value;
}

// The shape and the elements (as numbers, column by column) of an array VARIANT.
struct Matrix
{
    UINT dims = 0;
    ULONG rows = 0;
    ULONG columns = 0;
    // The type of the whole variant, with the VT_ARRAY bit included, not the bare element type.
    VARTYPE vt = VT_EMPTY;
    std::vector<double> values;

    // With two rows, row 1 of column 2 is value 2 * 2 + 1 = 5. A position past the end throws
    // instead of reading stray memory.
    double At(ULONG row, ULONG column) const { return values.at(std::size_t{column} * rows + row); }
};

inline Matrix MatrixOf(const VARIANT& value)
{
    Matrix m;
    m.vt = V_VT(&value);
    // A value that is not an array comes back with `dims` 0 and no values, but with its type
    // filled in.
    if (!(V_VT(&value) & VT_ARRAY) || !V_ARRAY(&value))
        return m;
    SAFEARRAY* array = V_ARRAY(&value);
    m.dims = SafeArrayGetDim(array);
    // These starting bounds give -1 - 0 + 1 = 0 rows if the bounds cannot be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    m.rows = static_cast<ULONG>(upper - lower + 1);
    m.columns = 1;
    if (m.dims == 2) {
        SafeArrayGetLBound(array, 2, &lower);
        SafeArrayGetUBound(array, 2, &upper);
        m.columns = static_cast<ULONG>(upper - lower + 1);
    }
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    const std::size_t total = std::size_t{m.rows} * m.columns;
    for (std::size_t i = 0; i < total; ++i) {
        // An element type not listed here adds nothing, so `values` stays empty while the shape is
        // still filled in.
        if (element == VT_R4)
            m.values.push_back(static_cast<const float*>(data)[i]);
        else if (element == VT_R8)
            m.values.push_back(static_cast<const double*>(data)[i]);
        else if (element == VT_UI1)
            m.values.push_back(static_cast<const BYTE*>(data)[i]);
        else if (element == VT_VARIANT) {
            const VARIANT& e = static_cast<const VARIANT*>(data)[i];
            // A variant that holds no float becomes a marker number, which keeps the later
            // elements at their right positions.
            m.values.push_back(V_VT(&e) == VT_R4 ? V_R4(&e) : -12345.0);
        }
    }
    SafeArrayUnaccessData(array);
    return m;
}

// The item header of an object stream: version word, timestamp, counted name.
inline std::size_t HeaderSize(const std::vector<BYTE>& stream)
{
    // The fixed part takes 16 bytes, with the name's byte count at offset 12. A 10-byte name gives
    // a header of 26 bytes. A shorter stream counts as all header, so its content is empty, and
    // the minimum below keeps a too large count inside the stream.
    if (stream.size() < 16)
        return stream.size();
    DWORD nameBytes = 0;
    std::memcpy(&nameBytes, stream.data() + 12, 4);
    return std::min<std::size_t>(stream.size(), 16 + nameBytes);
}

inline std::vector<BYTE> ContentOf(const std::vector<BYTE>& stream)
{
    return std::vector<BYTE>(stream.begin() + static_cast<std::ptrdiff_t>(HeaderSize(stream)),
                             stream.end());
}

inline DWORD VersionWordOf(const std::vector<BYTE>& stream)
{
    DWORD word = 0;
    if (stream.size() >= 4)
        std::memcpy(&word, stream.data(), 4);
    // A stream too short to hold the word gives 0.
    return word;
}

inline std::vector<BYTE> IdBytes(const std::u16string& id)
{
    const ObjectId parsed = ObjectIdFromText(id.c_str());
    return std::vector<BYTE>(parsed.data(), parsed.data() + 16);
}

class BoxCfgFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        // Connected before the test body runs, so the recorder is already listening when the test
        // makes its first change.
        events.Advise(project.Get());
    }

    static com::ComPtr<IBoxCfgs> ConfigsOf(IProject* root)
    {
        com::ComPtr<IBoxCfgs> configs;
        EXPECT_EQ(root->get_BoxCfgs(configs.Put()), S_OK);
        return configs;
    }
    com::ComPtr<IBoxCfg> AddConfig(const char16_t* name)
    {
        com::ComPtr<IBoxCfg> config;
        EXPECT_EQ(ConfigsOf(project.Get())->Add(Text(name), config.Put()), S_OK);
        return config;
    }
    static com::ComPtr<IBoxCfgBank> BankOf(IBoxCfg* config, LONG number)
    {
        com::ComPtr<IBoxCfgBank> bank;
        EXPECT_EQ(config->get_Bank(number, bank.Put()), S_OK);
        return bank;
    }
    static com::ComPtr<IBoxCfgSpkrs> OutputsOf(IBoxCfgBank* bank)
    {
        com::ComPtr<IBoxCfgSpkrs> outputs;
        EXPECT_EQ(bank->get_Spkrs(outputs.Put()), S_OK);
        return outputs;
    }
    static com::ComPtr<IBoxCfgSpkr> OutputOf(IBoxCfgBank* bank, LONG item)
    {
        com::ComPtr<IBoxCfgSpkr> output;
        EXPECT_EQ(OutputsOf(bank)->get_Item(item, output.Put()), S_OK);
        return output;
    }

    // Saves as a new file and closes it, so that readers may open it.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }
    // Opens the file in a second project. The fixture's recorder is not connected to it, so
    // `events` shows nothing of what happens there.
    com::ComPtr<IProject> Reopen(const std::string& name)
    {
        auto reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(name)), S_OK);
        return reopened;
    }
    static std::vector<BYTE> StreamOf(const fs::path& file, const std::u16string& id)
    {
        // Starts as a failure, so a read that never sets the result is caught by the check below.
        HRESULT hr = E_FAIL;
        auto bytes = ReadStream(file, ObjectIdStreamName(ObjectIdFromText(id.c_str())), &hr);
        EXPECT_EQ(hr, S_OK);
        return bytes;
    }
    // Replaces an object's stream by its own header with `word` and then `content`.
    static void ReplaceContent(const fs::path& file, const std::u16string& id, DWORD word,
                               const std::vector<BYTE>& content)
    {
        auto stream = StreamOf(file, id);
        // Timestamp and name are kept, and only the first four bytes change. The stream must
        // therefore exist and hold at least the version word. The file has to be closed first, as
        // Save leaves it.
        std::vector<BYTE> replaced(
            stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(HeaderSize(stream)));
        std::memcpy(replaced.data(), &word, 4);
        replaced.insert(replaced.end(), content.begin(), content.end());
        ASSERT_EQ(WriteStream(file, ObjectIdStreamName(ObjectIdFromText(id.c_str())), replaced),
                  S_OK);
    }

    // Members are destroyed in reverse order, so the recorder goes first, then the project, and
    // the folder only after the project has let go of its files.
    TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder events;
};

} // namespace boxcfg_test
