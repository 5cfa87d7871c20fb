// The constant IIDs agree with the class catalogue that the store writes into files, and every
// class of the catalogue is registered.
#include "pelmo/classes/ClassIids.h"

#include "pelmo/ClassCatalogue.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ObjectNode.h"

#include <gtest/gtest.h>

#include <cstring>

// Ties three tables together: the IID constants, the class catalogue and the module's class map.
// The first test looks each constant up by IID and compares the interface name it finds, with a
// count check so that a class missing from its table shows up. The second walks the catalogue
// itself, finds each class in the map and has the map's record make a node that must report the
// same IID.
TEST(ClassIids, EveryInterfaceMatchesTheCatalogue)
{
    // A new catalogue class needs a row here, or the count check below fails.
    const struct
    {
        IID iid;
        const char* interfaceName;
    } cases[] = {
        {IID_IBoxCfg, "IBoxCfg"},
        {IID_IBoxCfgBank, "IBoxCfgBank"},
        {IID_IBoxCfgSpkr, "IBoxCfgSpkr"},
        {IID_IMeasurement, "IMeasurement"},
        {IID_IDatum, "IDatum"},
        {IID_ISpeakerEQ, "ISpeakerEQ"},
        {IID_ISpkrEQConfig, "ISpkrEQConfig"},
        {IID_IExperiment, "IExperiment"},
        {IID_IExpMeasureLink, "IExpMeasureLink"},
        {IID_ICorrection, "ICorrection"},
        {IID_ISpkrCorrectionGroup, "ISpkrCorrectionGroup"},
        {IID_ISpkrCorrectionLink, "ISpkrCorrectionLink"},
        {IID_ISpkrEQDesign, "ISpkrEQDesign"},
        {IID_ICrossoverConfig, "ICrossoverConfig"},
        {IID_ISpkrMeasureLink, "ISpkrMeasureLink"},
        {IID_IRoomEQ, "IRoomEQ"},
        {IID_IRoomPosition, "IRoomPosition"},
        {IID_IRoomMeasurement, "IRoomMeasurement"},
        {IID_IRoomCorrectionGroup, "IRoomCorrectionGroup"},
        {IID_IRoomCorrection, "IRoomCorrection"},
        {IID_IManufacturer, "IManufacturer"},
        {IID_IModel, "IModel"},
        {IID_IModelConfig, "IModelConfig"},
        {IID_IMicrophone, "IMicrophone"},
        {IID_IBoxCfgs, "IBoxCfgs"},
        {IID_IBoxCfgBanks, "IBoxCfgBanks"},
        {IID_IBoxCfgSpkrs, "IBoxCfgSpkrs"},
        {IID_ICorrections, "ICorrections"},
        {IID_ICrossoverConfigs, "ICrossoverConfigs"},
        {IID_IData, "IData"},
        {IID_IExperiments, "IExperiments"},
        {IID_IExpMeasureLinks, "IExpMeasureLinks"},
        {IID_IManufacturers, "IManufacturers"},
        {IID_IMeasurements, "IMeasurements"},
        {IID_IMicrophones, "IMicrophones"},
        {IID_IModelConfigs, "IModelConfigs"},
        {IID_IModels, "IModels"},
        {IID_IRoomCorrectionGroups, "IRoomCorrectionGroups"},
        {IID_IRoomCorrections, "IRoomCorrections"},
        {IID_IRoomEQs, "IRoomEQs"},
        {IID_IRoomMeasurements, "IRoomMeasurements"},
        {IID_IRoomPositions, "IRoomPositions"},
        {IID_ISpeakerEQs, "ISpeakerEQs"},
        {IID_ISpkrCorrectionGroups, "ISpkrCorrectionGroups"},
        {IID_ISpkrCorrectionLinks, "ISpkrCorrectionLinks"},
        {IID_ISpkrEQConfigs, "ISpkrEQConfigs"},
        {IID_ISpkrEQDesigns, "ISpkrEQDesigns"},
        {IID_ISpkrMeasureLinks, "ISpkrMeasureLinks"},
    };
    // The table has 48 rows, so the catalogue must hold 50 entries.
    EXPECT_EQ(std::size(cases), PelmoClassCatalogue().size() - 2); // all but the roots
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceName);
        const PelmoClassInfo* info = FindPelmoClassByIid(ToObjectId(c.iid));
        // A missing entry ends the test here, because the next line reads through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->interfaceName, c.interfaceName);
    }
}

// Every class of the catalogue is in the module's class map under its interface's IID, with
// its class name and version word, so the store can make and judge each of them.
TEST(ClassRecords, EveryCatalogueClassIsRegistered)
{
    for (const PelmoClassInfo& info : PelmoClassCatalogue()) {
        SCOPED_TRACE(info.className);
        const ClassRecord* record = ClassMap::Get().Find(info.iid);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->className, info.className);
        // Both function pointers are checked before they are called, so an incomplete record gives
        // a test failure and not a crash.
        ASSERT_NE(record->getVersion, nullptr);
        EXPECT_EQ(record->getVersion(), info.version);
        ASSERT_NE(record->createNode, nullptr);
        // The node comes with a reference that this test gives back with Release below. The check
        // in between is an EXPECT, so a mismatch still reaches the Release.
        CObjectNode* node = record->createNode();
        ObjectId iid;
        EXPECT_EQ(*node->GetInterfaceID(&iid), info.iid);
        node->Release();
    }
    // Each catalogue class was found above, so with distinct IIDs equal counts mean that the map
    // holds no class the catalogue lacks.
    EXPECT_EQ(ClassMap::Get().Records().size(), PelmoClassCatalogue().size());
}
