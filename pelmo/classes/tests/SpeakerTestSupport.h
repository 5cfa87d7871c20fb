#pragma once

// What the speaker and measurement tests share: a project linked to a small specifications
// library (one manufacturer with two models, each with model configurations), helpers for
// arrays, the Modified flag and object streams.
#include "ClassTestSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/SafeArray.h"

#include <initializer_list>

namespace speaker_test {

using namespace class_test;

inline bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

template <class I> std::u16string NameOf(I* item)
{
    com::ComBstr name;
    item->get_Name(name.Put());
    return std::u16string(name.View());
}

inline std::u16string DisplayNameOf(_Collectable* item)
{
    com::ComBstr name;
    EXPECT_EQ(item->get_DisplayName(name.Put()), S_OK);
    return std::u16string(name.View());
}

inline LONG LocksOf(_Collectable* item)
{
    LONG locks = -1;
    item->get_Locks(&locks);
    return locks;
}

// A two-dimensional array of `vt` (VT_R4, VT_R8, VT_I4) with rows x columns, element (r, c)
// being r + 1000 c, and the given lower bounds.
inline com::ComVariant Matrix(VARTYPE vt, ULONG rows, ULONG columns, LONG lower = 0)
{
    SAFEARRAYBOUND bounds[2] = {{rows, lower}, {columns, lower}};
    SAFEARRAY* array = SafeArrayCreate(vt, 2, bounds);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (ULONG c = 0; c < columns; ++c)
        for (ULONG r = 0; r < rows; ++r) {
            const double value = r + 1000.0 * c;
            const std::size_t i = c * rows + r;
            if (vt == VT_R4)
                static_cast<float*>(data)[i] = static_cast<float>(value);
            else if (vt == VT_R8)
                static_cast<double*>(data)[i] = value;
            else
                static_cast<LONG*>(data)[i] = static_cast<LONG>(value);
        }
    SafeArrayUnaccessData(array);
    com::ComVariant result;
    V_VT(&result) = VT_ARRAY | vt;
    V_ARRAY(&result) = array;
    return result;
}

inline com::ComVariant Vector(VARTYPE vt, ULONG count)
{
    SAFEARRAYBOUND bound{count, 0};
    com::ComVariant result;
    V_VT(&result) = VT_ARRAY | vt;
    V_ARRAY(&result) = SafeArrayCreate(vt, 1, &bound);
    return result;
}

struct Shape
{
    VARTYPE vt = VT_EMPTY;
    UINT dims = 0;
    LONG lower[2] = {0, 0};
    LONG count[2] = {0, 0};
};

inline Shape ShapeOf(const VARIANT& value)
{
    Shape shape;
    shape.vt = V_VT(&value);
    if (!(V_VT(&value) & VT_ARRAY) || !V_ARRAY(&value))
        return shape;
    shape.dims = SafeArrayGetDim(V_ARRAY(&value));
    for (UINT d = 0; d < shape.dims && d < 2; ++d) {
        LONG upper = 0;
        SafeArrayGetLBound(V_ARRAY(&value), d + 1, &shape.lower[d]);
        SafeArrayGetUBound(V_ARRAY(&value), d + 1, &upper);
        shape.count[d] = upper - shape.lower[d] + 1;
    }
    return shape;
}

// Float element i (column-major) of a VT_R4 array.
inline float FloatAt(const VARIANT& value, std::size_t i)
{
    void* data = nullptr;
    SafeArrayAccessData(V_ARRAY(&value), &data);
    const float result = static_cast<float*>(data)[i];
    SafeArrayUnaccessData(V_ARRAY(&value));
    return result;
}

// The stored-array record of a rows x columns float matrix with zero bounds as WriteSafeArray
// writes it.
inline Bytes& FloatMatrixRecord(Bytes& bytes, const std::vector<float>& columnMajor, ULONG rows,
                                ULONG columns)
{
    bytes.U16(2).U32(2).U16(VT_R4);
    bytes.I32(0).I32(static_cast<long>(rows) - 1).I32(0).I32(static_cast<long>(columns) - 1);
    for (float value : columnMajor)
        bytes.F32(value);
    return bytes;
}

template <class I> com::ComBstr IdOf(I* item)
{
    com::ComBstr id;
    item->get_ID(id.Put());
    return id;
}

// The stream name of an object.
inline std::u16string StreamNameOf(_Collectable* item)
{
    return ObjectIdStreamName(ObjectIdFromText(IdOf(item).Get()));
}

// A project linked to a library that holds manufacturer "Tavo" with the models "Arc 5"
// (single amp, bi-amp and tri-amp configurations) and "Arc 7" (bi-amp).
class SpeakerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        library = NewSpecifications();
        ASSERT_TRUE(project && library);
        ASSERT_EQ(library->get_Manufacturers(manufacturers.Put()), S_OK);
        ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Tavo"), maker.Put()), S_OK);
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Arc 5"), model.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Arc 7"), otherModel.Put()), S_OK);
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        ASSERT_EQ(otherModel->get_ModelConfigs(otherModelConfigs.Put()), S_OK);
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        for (LONG id = PQ_SINGLEAMP; id <= PQ_TRIAMP; ++id) {
            com::ComPtr<IConfig> config;
            ASSERT_EQ(configs->get_Item(id, config.Put()), S_OK);
            ASSERT_EQ(modelConfigs->Add(config.Get(), modelConfig[id].Put()), S_OK);
        }
        com::ComPtr<IConfig> biamp;
        ASSERT_EQ(configs->get_Item(PQ_BIAMP, biamp.Put()), S_OK);
        ASSERT_EQ(otherModelConfigs->Add(biamp.Get(), otherBiamp.Put()), S_OK);
        events.Advise(project.Get());
    }

    // Adds speaker `name` of "Arc 5" and its configuration of `configId`.
    void AddSpeakerAndConfig(const char16_t* name, LONG configId)
    {
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(com::ComBstr(name), model.Get(), speaker.Put()), S_OK);
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig[configId].Get(), config.Put()), S_OK);
        ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
    }

    // Saves the project as a new file and closes it.
    fs::path SaveProject(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IManufacturer> maker;
    com::ComPtr<IModels> models;
    com::ComPtr<IModel> model;
    com::ComPtr<IModel> otherModel;
    com::ComPtr<IModelConfigs> modelConfigs;
    com::ComPtr<IModelConfigs> otherModelConfigs;
    com::ComPtr<IModelConfig> modelConfig[4]; // by PQConfig, 1 to 3
    com::ComPtr<IModelConfig> otherBiamp;
    com::ComPtr<IConfigs> configs;

    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    com::ComPtr<ISpkrEQConfig> config;
    com::ComPtr<IMeasurements> measurements;
    EventRecorder events;
};

} // namespace speaker_test
