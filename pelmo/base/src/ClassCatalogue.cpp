/*
 * Keeps a read-only table of the object classes and answers lookups in it by class name or by
 * interface ID. PelmoClassCatalogue gives the whole table to callers that go through all the rows,
 * while the two Find functions return a pointer to one row. Nothing is written at run time, so
 * reading needs no lock and row pointers stay valid as long as the module is loaded. A lookup that
 * finds nothing returns null, which the caller must test for.
 */
#include "pelmo/ClassCatalogue.h"

#include <cstring>

namespace {

// Rows are filled by position: class name, interface name, interface ID, a numeric word and the
// kind, so a new row must keep that order. Because the table is constexpr, MakeObjectId runs at
// compile time and the rows are ready before any static initialiser runs. There are 2 roots, 24
// items and 24 collections. Items and collections stand in different orders, so a pair cannot be
// found by counting rows. Nor does adding an s always give the collection: beside CDatum there is
// CData and no CDatums.
constexpr PelmoClassInfo kCatalogue[] = {
    {"CProject", "IProject", MakeObjectId("{436EEFBE-A93F-411A-AE2B-5F41D14E2804}"), 0x8FFF1002,
     PelmoClassKind::Root},
    {"CSpecifications", "ISpecifications", MakeObjectId("{F44B6144-F9F0-40AA-83A5-27079AAAA8FF}"),
     0x90001000, PelmoClassKind::Root},
    {"CBoxCfg", "IBoxCfg", MakeObjectId("{DFFA11F6-2AA8-4D3E-82A9-5DAFEC99F9D9}"), 0x80000002,
     PelmoClassKind::Item},
    {"CBoxCfgBank", "IBoxCfgBank", MakeObjectId("{A79DC83A-1354-49E1-8FC1-2A6302706BCD}"),
     0x8008000A, PelmoClassKind::Item},
    {"CBoxCfgSpkr", "IBoxCfgSpkr", MakeObjectId("{5D94D3E1-EEF4-4758-A745-281445DCBE5D}"),
     0x80040008, PelmoClassKind::Item},
    {"CMeasurement", "IMeasurement", MakeObjectId("{FE9AA097-08EB-43F6-9D28-66FA81C0E1AF}"),
     0x80040008, PelmoClassKind::Item},
    {"CDatum", "IDatum", MakeObjectId("{5281BFCB-CB56-4B5D-A88E-D0B028D7B626}"), 0x80010002,
     PelmoClassKind::Item},
    {"CSpeakerEQ", "ISpeakerEQ", MakeObjectId("{1B833592-EA3A-4CCB-B7B7-3DB264F5C010}"), 0x80010001,
     PelmoClassKind::Item},
    {"CSpkrEQConfig", "ISpkrEQConfig", MakeObjectId("{D8B80D23-9E14-4382-8722-DD06BB7512DB}"),
     0x80030003, PelmoClassKind::Item},
    {"CExperiment", "IExperiment", MakeObjectId("{12FFD6C7-006A-475E-9268-E39CCE302925}"),
     0x80050005, PelmoClassKind::Item},
    {"CExpMeasureLink", "IExpMeasureLink", MakeObjectId("{B03FA056-9166-49D7-8B1F-167CE3C8BC96}"),
     0x80010001, PelmoClassKind::Item},
    {"CCorrection", "ICorrection", MakeObjectId("{C130D66A-C5FF-4AB5-B6A0-C0CFD048D314}"),
     0x8005000E, PelmoClassKind::Item},
    {"CSpkrCorrectionGroup", "ISpkrCorrectionGroup",
     MakeObjectId("{43627A10-2B02-4D83-B4A3-8A941BC4EFF0}"), 0x80010001, PelmoClassKind::Item},
    {"CSpkrCorrectionLink", "ISpkrCorrectionLink",
     MakeObjectId("{23A0C284-57FD-4919-BF7B-3C551D5DDE63}"), 0x80010001, PelmoClassKind::Item},
    {"CSpkrEQDesign", "ISpkrEQDesign", MakeObjectId("{92EA09D3-F696-4E14-96D7-4C457A75F9B9}"),
     0x80030008, PelmoClassKind::Item},
    {"CCrossoverConfig", "ICrossoverConfig", MakeObjectId("{0432F658-C4C5-40EB-A35D-499D981AEAEE}"),
     0x80010001, PelmoClassKind::Item},
    {"CSpkrMeasureLink", "ISpkrMeasureLink", MakeObjectId("{BB4C3F40-2BA9-47F3-B4E8-B3050BED1FAF}"),
     0x80010002, PelmoClassKind::Item},
    {"CRoomEQ", "IRoomEQ", MakeObjectId("{43B037DB-C5BB-4136-8499-F14E2860DC5B}"), 0x80020002,
     PelmoClassKind::Item},
    {"CRoomPosition", "IRoomPosition", MakeObjectId("{3ECD5017-4CE1-4F7A-8F21-D53881CB5829}"),
     0x80010001, PelmoClassKind::Item},
    {"CRoomMeasurement", "IRoomMeasurement", MakeObjectId("{E9AB76DE-8298-4189-8F5E-D7882722AADE}"),
     0x80040005, PelmoClassKind::Item},
    {"CRoomCorrectionGroup", "IRoomCorrectionGroup",
     MakeObjectId("{E443F9D4-92F0-4446-B207-A196C814B6CE}"), 0x80010001, PelmoClassKind::Item},
    {"CRoomCorrection", "IRoomCorrection", MakeObjectId("{5BDD2F16-EDA1-4EB9-96CA-84BDE19C6496}"),
     0x80010001, PelmoClassKind::Item},
    {"CManufacturer", "IManufacturer", MakeObjectId("{CFDD0A60-27EC-46BB-8FF6-1883C6E0537B}"),
     0x80010001, PelmoClassKind::Item},
    {"CModel", "IModel", MakeObjectId("{433F5659-691C-4B93-86A4-259B0DACEA22}"), 0x80010001,
     PelmoClassKind::Item},
    {"CModelConfig", "IModelConfig", MakeObjectId("{2A627A2D-F277-4410-897F-6F5AF6F6AA3E}"),
     0x80020002, PelmoClassKind::Item},
    {"CMicrophone", "IMicrophone", MakeObjectId("{BDB46499-06F2-4269-9911-E10AF7547293}"),
     0x80020003, PelmoClassKind::Item},
    {"CBoxCfgs", "IBoxCfgs", MakeObjectId("{B7848D3A-AB0A-4CE7-8CDB-BC1956C6F918}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CBoxCfgBanks", "IBoxCfgBanks", MakeObjectId("{FEE6F7F7-2ED2-40CD-8816-A767371E1552}"),
     0x80010001, PelmoClassKind::Collection},
    {"CBoxCfgSpkrs", "IBoxCfgSpkrs", MakeObjectId("{6180761C-18A8-4FA4-A211-837A5D272DC4}"),
     0x80010001, PelmoClassKind::Collection},
    {"CCorrections", "ICorrections", MakeObjectId("{1895FA40-6D6E-4297-A9AB-AE38C3050629}"),
     0x80010001, PelmoClassKind::Collection},
    {"CCrossoverConfigs", "ICrossoverConfigs",
     MakeObjectId("{13932C40-1BCD-4C25-B47A-2805DEB47EB3}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CData", "IData", MakeObjectId("{ECEBD314-9392-4912-89C3-9C3E37B835E8}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CExperiments", "IExperiments", MakeObjectId("{4CBC1794-F68A-42B8-B8A7-C4873C36C2AB}"),
     0x80010001, PelmoClassKind::Collection},
    {"CExpMeasureLinks", "IExpMeasureLinks", MakeObjectId("{EB345339-0641-4424-BA91-2367F4D62669}"),
     0x80010001, PelmoClassKind::Collection},
    {"CManufacturers", "IManufacturers", MakeObjectId("{C4D60057-4206-4414-9C3A-D2001E76D584}"),
     0x80010001, PelmoClassKind::Collection},
    {"CMeasurements", "IMeasurements", MakeObjectId("{1667AF29-2901-4D39-BBE1-798502085AB2}"),
     0x80010001, PelmoClassKind::Collection},
    {"CMicrophones", "IMicrophones", MakeObjectId("{26D9B314-2E50-4EC5-8874-B661E45EF48C}"),
     0x80010001, PelmoClassKind::Collection},
    {"CModelConfigs", "IModelConfigs", MakeObjectId("{C38CC454-5D7A-4D5C-A156-6669E101053D}"),
     0x80010001, PelmoClassKind::Collection},
    {"CModels", "IModels", MakeObjectId("{2BF41046-B646-42E5-ACFF-0FB09AE99BA4}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CRoomCorrectionGroups", "IRoomCorrectionGroups",
     MakeObjectId("{9396C896-65F8-49C4-AC84-C550A773DCCB}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CRoomCorrections", "IRoomCorrections", MakeObjectId("{D383B4C4-FA11-4266-AB32-EFF4FB7A9FCB}"),
     0x80010001, PelmoClassKind::Collection},
    {"CRoomEQs", "IRoomEQs", MakeObjectId("{126BD429-D8E3-4D96-9966-E554F2B00CFC}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CRoomMeasurements", "IRoomMeasurements",
     MakeObjectId("{23EB4AA9-DD98-4227-9443-6DB4F98FB65A}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CRoomPositions", "IRoomPositions", MakeObjectId("{10A5892F-2D32-4D70-BB09-F75D44C2421D}"),
     0x80010001, PelmoClassKind::Collection},
    {"CSpeakerEQs", "ISpeakerEQs", MakeObjectId("{A6C425E7-C4C9-4B60-AD53-60D197796EE7}"),
     0x80010001, PelmoClassKind::Collection},
    {"CSpkrCorrectionGroups", "ISpkrCorrectionGroups",
     MakeObjectId("{D2770B60-761A-4A77-8D09-0641F0B397D7}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CSpkrCorrectionLinks", "ISpkrCorrectionLinks",
     MakeObjectId("{177DD578-4C17-4152-A0A6-256EB4C19FA0}"), 0x80010001,
     PelmoClassKind::Collection},
    {"CSpkrEQConfigs", "ISpkrEQConfigs", MakeObjectId("{44C9DDF9-C7DC-48F4-995E-AA1200482432}"),
     0x80010001, PelmoClassKind::Collection},
    {"CSpkrEQDesigns", "ISpkrEQDesigns", MakeObjectId("{3E0B5B2F-6535-42FA-AC3A-6CD7D481A932}"),
     0x80010001, PelmoClassKind::Collection},
    {"CSpkrMeasureLinks", "ISpkrMeasureLinks",
     MakeObjectId("{A41B1425-BDCC-494E-9C0F-43F82BB11D53}"), 0x80010001,
     PelmoClassKind::Collection},
};

} // namespace

// Rows come in table order, with the roots first, then the items and then the collections.
std::span<const PelmoClassInfo> PelmoClassCatalogue() noexcept
{
    // The span takes its length from the array, here 50 rows, so a row added to the table reaches
    // callers with no count to update.
    return kCatalogue;
}

// Goes through the rows from the top and compares whole names, with upper and lower case kept
// apart. "CDatum" finds its row, while "cdatum" and the interface name "IDatum" give null.
const PelmoClassInfo* FindPelmoClass(const char* className) noexcept
{
    // strcmp must not be given a null pointer, so a null name is answered as not found before the
    // loop.
    if (!className)
        return nullptr;
    // The loop variable has to be a reference: with a copy, &info would point to a local that is
    // gone after the return. If two rows had the same name, the first would be found and the
    // second never reached.
    for (const PelmoClassInfo& info : kCatalogue)
        if (std::strcmp(info.className, className) == 0)
            return &info;
    return nullptr;
}

// The same scan as by name, but on the interface ID, which must match as a whole. No row has a
// null ID, so an ObjectId that was never set gives null and not some class.
const PelmoClassInfo* FindPelmoClassByIid(const ObjectId& iid) noexcept
{
    for (const PelmoClassInfo& info : kCatalogue)
        if (info.iid == iid)
            return &info;
    // Reached only after all the rows were compared.
    return nullptr;
}
