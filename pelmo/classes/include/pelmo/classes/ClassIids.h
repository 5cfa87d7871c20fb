/*
 * Builds each interface identifier from its registry-style text during compilation, through
 * MakeObjectId and then ToGuid. The interface headers take these constants as their iid members,
 * so the type and its identifier meet in one place. The first part of the list holds the single
 * items and the second part, starting with IID_IBoxCfgs, the plural names. Nothing runs at
 * start-up, so the constants can be used while other static objects are being initialised.
 */
#pragma once

// The class interfaces' IIDs in constant form, for code that names a class of another group
// by its interface. They are the catalogue's, written into every project file.
#include "pelmo/TypeLib.h"

// Since the constant is constexpr, the conversion has to succeed in the compiler, and a text it
// cannot evaluate stops the build. The inline keyword makes it one object shared by all source
// files instead of a separate copy in each.
inline constexpr IID IID_IBoxCfg = ToGuid(MakeObjectId("{DFFA11F6-2AA8-4D3E-82A9-5DAFEC99F9D9}"));
inline constexpr IID IID_IBoxCfgBank =
    ToGuid(MakeObjectId("{A79DC83A-1354-49E1-8FC1-2A6302706BCD}"));
// An identifier belongs to its interface for good. Because project files contain these values, a
// changed digit would leave existing files naming a class that the program no longer recognises.
inline constexpr IID IID_IBoxCfgSpkr =
    ToGuid(MakeObjectId("{5D94D3E1-EEF4-4758-A745-281445DCBE5D}"));
inline constexpr IID IID_IMeasurement =
    ToGuid(MakeObjectId("{FE9AA097-08EB-43F6-9D28-66FA81C0E1AF}"));
inline constexpr IID IID_IDatum = ToGuid(MakeObjectId("{5281BFCB-CB56-4B5D-A88E-D0B028D7B626}"));
// A text must be unique in this list. A line copied for a new interface and left with the old
// digits still compiles, yet a query for one interface would then match the other.
inline constexpr IID IID_ISpeakerEQ =
    ToGuid(MakeObjectId("{1B833592-EA3A-4CCB-B7B7-3DB264F5C010}"));
inline constexpr IID IID_ISpkrEQConfig =
    ToGuid(MakeObjectId("{D8B80D23-9E14-4382-8722-DD06BB7512DB}"));
inline constexpr IID IID_IExperiment =
    ToGuid(MakeObjectId("{12FFD6C7-006A-475E-9268-E39CCE302925}"));
inline constexpr IID IID_IExpMeasureLink =
    ToGuid(MakeObjectId("{B03FA056-9166-49D7-8B1F-167CE3C8BC96}"));
// Three similar names have to be kept apart: ICorrection is the speaker correction itself,
// ISpkrCorrectionGroup and ISpkrCorrectionLink are interfaces of their own, and IRoomCorrection is
// another one again.
inline constexpr IID IID_ICorrection =
    ToGuid(MakeObjectId("{C130D66A-C5FF-4AB5-B6A0-C0CFD048D314}"));
inline constexpr IID IID_ISpkrCorrectionGroup =
    ToGuid(MakeObjectId("{43627A10-2B02-4D83-B4A3-8A941BC4EFF0}"));
inline constexpr IID IID_ISpkrCorrectionLink =
    ToGuid(MakeObjectId("{23A0C284-57FD-4919-BF7B-3C551D5DDE63}"));
inline constexpr IID IID_ISpkrEQDesign =
    ToGuid(MakeObjectId("{92EA09D3-F696-4E14-96D7-4C457A75F9B9}"));
inline constexpr IID IID_ICrossoverConfig =
    ToGuid(MakeObjectId("{0432F658-C4C5-40EB-A35D-499D981AEAEE}"));
inline constexpr IID IID_ISpkrMeasureLink =
    ToGuid(MakeObjectId("{BB4C3F40-2BA9-47F3-B4E8-B3050BED1FAF}"));
inline constexpr IID IID_IRoomEQ = ToGuid(MakeObjectId("{43B037DB-C5BB-4136-8499-F14E2860DC5B}"));
inline constexpr IID IID_IRoomPosition =
    ToGuid(MakeObjectId("{3ECD5017-4CE1-4F7A-8F21-D53881CB5829}"));
inline constexpr IID IID_IRoomMeasurement =
    ToGuid(MakeObjectId("{E9AB76DE-8298-4189-8F5E-D7882722AADE}"));
inline constexpr IID IID_IRoomCorrectionGroup =
    ToGuid(MakeObjectId("{E443F9D4-92F0-4446-B207-A196C814B6CE}"));
inline constexpr IID IID_IRoomCorrection =
    ToGuid(MakeObjectId("{5BDD2F16-EDA1-4EB9-96CA-84BDE19C6496}"));
// The interfaces of the shared catalogue start here, down to IID_IMicrophone; their root is
// ISpecifications, while the device configurations above have IProject as theirs.
inline constexpr IID IID_IManufacturer =
    ToGuid(MakeObjectId("{CFDD0A60-27EC-46BB-8FF6-1883C6E0537B}"));
inline constexpr IID IID_IModel = ToGuid(MakeObjectId("{433F5659-691C-4B93-86A4-259B0DACEA22}"));
inline constexpr IID IID_IModelConfig =
    ToGuid(MakeObjectId("{2A627A2D-F277-4410-897F-6F5AF6F6AA3E}"));
inline constexpr IID IID_IMicrophone =
    ToGuid(MakeObjectId("{BDB46499-06F2-4269-9911-E10AF7547293}"));
// From here on, the names are plurals, most of them one letter longer than the item's. All
// constants have the same type, so writing IID_IBoxCfg where IID_IBoxCfgs is meant compiles and
// shows up only when the program runs.
inline constexpr IID IID_IBoxCfgs = ToGuid(MakeObjectId("{B7848D3A-AB0A-4CE7-8CDB-BC1956C6F918}"));
inline constexpr IID IID_IBoxCfgBanks =
    ToGuid(MakeObjectId("{FEE6F7F7-2ED2-40CD-8816-A767371E1552}"));
inline constexpr IID IID_IBoxCfgSpkrs =
    ToGuid(MakeObjectId("{6180761C-18A8-4FA4-A211-837A5D272DC4}"));
inline constexpr IID IID_ICorrections =
    ToGuid(MakeObjectId("{1895FA40-6D6E-4297-A9AB-AE38C3050629}"));
inline constexpr IID IID_ICrossoverConfigs =
    ToGuid(MakeObjectId("{13932C40-1BCD-4C25-B47A-2805DEB47EB3}"));
// The plural of IDatum, so this pair does not follow the pattern of an added s; a search for the
// item's name will not find it.
inline constexpr IID IID_IData = ToGuid(MakeObjectId("{ECEBD314-9392-4912-89C3-9C3E37B835E8}"));
inline constexpr IID IID_IExperiments =
    ToGuid(MakeObjectId("{4CBC1794-F68A-42B8-B8A7-C4873C36C2AB}"));
inline constexpr IID IID_IExpMeasureLinks =
    ToGuid(MakeObjectId("{EB345339-0641-4424-BA91-2367F4D62669}"));
inline constexpr IID IID_IManufacturers =
    ToGuid(MakeObjectId("{C4D60057-4206-4414-9C3A-D2001E76D584}"));
inline constexpr IID IID_IMeasurements =
    ToGuid(MakeObjectId("{1667AF29-2901-4D39-BBE1-798502085AB2}"));
inline constexpr IID IID_IMicrophones =
    ToGuid(MakeObjectId("{26D9B314-2E50-4EC5-8874-B661E45EF48C}"));
// Not to be confused with IID_ISpkrEQConfigs or IID_ICrossoverConfigs: this one belongs to the
// collection under a catalogue model.
inline constexpr IID IID_IModelConfigs =
    ToGuid(MakeObjectId("{C38CC454-5D7A-4D5C-A156-6669E101053D}"));
inline constexpr IID IID_IModels = ToGuid(MakeObjectId("{2BF41046-B646-42E5-ACFF-0FB09AE99BA4}"));
inline constexpr IID IID_IRoomCorrectionGroups =
    ToGuid(MakeObjectId("{9396C896-65F8-49C4-AC84-C550A773DCCB}"));
inline constexpr IID IID_IRoomCorrections =
    ToGuid(MakeObjectId("{D383B4C4-FA11-4266-AB32-EFF4FB7A9FCB}"));
inline constexpr IID IID_IRoomEQs = ToGuid(MakeObjectId("{126BD429-D8E3-4D96-9966-E554F2B00CFC}"));
inline constexpr IID IID_IRoomMeasurements =
    ToGuid(MakeObjectId("{23EB4AA9-DD98-4227-9443-6DB4F98FB65A}"));
inline constexpr IID IID_IRoomPositions =
    ToGuid(MakeObjectId("{10A5892F-2D32-4D70-BB09-F75D44C2421D}"));
inline constexpr IID IID_ISpeakerEQs =
    ToGuid(MakeObjectId("{A6C425E7-C4C9-4B60-AD53-60D197796EE7}"));
inline constexpr IID IID_ISpkrCorrectionGroups =
    ToGuid(MakeObjectId("{D2770B60-761A-4A77-8D09-0641F0B397D7}"));
inline constexpr IID IID_ISpkrCorrectionLinks =
    ToGuid(MakeObjectId("{177DD578-4C17-4152-A0A6-256EB4C19FA0}"));
inline constexpr IID IID_ISpkrEQConfigs =
    ToGuid(MakeObjectId("{44C9DDF9-C7DC-48F4-995E-AA1200482432}"));
inline constexpr IID IID_ISpkrEQDesigns =
    ToGuid(MakeObjectId("{3E0B5B2F-6535-42FA-AC3A-6CD7D481A932}"));
inline constexpr IID IID_ISpkrMeasureLinks =
    ToGuid(MakeObjectId("{A41B1425-BDCC-494E-9C0F-43F82BB11D53}"));
