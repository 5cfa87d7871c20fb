/*
 * Builds a project holding one box configuration and binds it to a document model whose host gives
 * fixed answers. Tests then change the configuration and add rooms through COM calls that start at
 * `config` or `project`, so the document and the test share the same objects. The helpers fetch
 * their collections anew on each call; a failed setup call is reported by a non-fatal expectation
 * and the helper runs on.
 */
#pragma once

// The room wizard's sheet without windows: the speaker wizard's fake program, a project with one
// device configuration shown by a configuration document, and helpers that set a profile's box
// mode, speakers and bands.
#include "SpkrMeasureWizFixture.h"

#include "measure/RoomWizModel.h"

#include "device/BoxCfgDocModel.h"

#include "BoxCfgTestSupport.h"

#include <memory>

class RoomDocHost final : public IBoxCfgDocHost
{
public:
    bool IsLinkConnected() override { return true; }
    CBoxInfo GetBoxInfo(float) override { return {}; }
    CBoxInfo GetCachedBoxInfo() override { return {}; }
    bool IsSafeMode() override { return false; }
    bool IsPartnerEdition() override { return false; }
    // Returns false and leaves the caller's block as it was.
    bool GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>&) override { return false; }
    int ShowWarning(UINT, const std::string&, UINT) override { return IDOK; }
};

class RoomWizData
{
public:
    RoomWizData()
    {
        project = class_test::NewProject();
        com::ComPtr<IBoxCfgs> configs;
        EXPECT_EQ(project->get_BoxCfgs(configs.Put()), S_OK);
        EXPECT_EQ(configs->Add(com::ComBstr(u"Lounge"), config.Put()), S_OK);
        doc.SetBoxCfg(config.Get());
    }

    com::ComPtr<IBoxCfgBank> Bank(int profile)
    {
        com::ComPtr<IBoxCfgBank> bank;
        EXPECT_EQ(config->get_Bank(profile, bank.Put()), S_OK);
        return bank;
    }
    // Speakers count from 0 here and from 1 in the collection, so speaker 3 is item 4; the profile
    // goes to the bank lookup unchanged.
    com::ComPtr<IBoxCfgSpkr> Speaker(int profile, int speaker)
    {
        com::ComPtr<IBoxCfgSpkrs> speakers;
        com::ComPtr<IBoxCfgSpkr> item;
        EXPECT_EQ(Bank(profile)->get_Spkrs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->get_Item(speaker + 1, item.Put()), S_OK);
        return item;
    }
    // Every speaker crossed over, every band on.
    void SetMode(int profile, LONG mode)
    {
        EXPECT_EQ(Bank(profile)->put_Config(mode), S_OK);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(Speaker(profile, s)->put_Mode(PQ_FM_CROSSOVER), S_OK);
            for (SHORT band = 1; band <= 3; ++band)
                EXPECT_EQ(Speaker(profile, s)->put_FilterTweak(band, PQ_TWEAK_ON), S_OK);
        }
    }

    com::ComPtr<IRoomEQs> Rooms()
    {
        com::ComPtr<IRoomEQs> rooms;
        EXPECT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        return rooms;
    }
    LONG RoomCount()
    {
        // Starting at -1 keeps a call that writes nothing from looking like an empty collection.
        LONG count = -1;
        Rooms()->get_Count(&count);
        return count;
    }
    com::ComPtr<IRoomEQ> AddRoom(const char16_t* name, int positions)
    {
        com::ComPtr<IRoomEQ> room;
        EXPECT_EQ(Rooms()->Add(com::ComBstr(name), room.Put()), S_OK);
        com::ComPtr<IRoomPositions> list;
        EXPECT_EQ(room->get_Positions(list.Put()), S_OK);
        for (int p = 1; p <= positions; ++p) {
            com::ComPtr<IRoomPosition> position;
            const std::u16string text = u"New Position " + com::Utf16FromUtf8(std::to_string(p));
            EXPECT_EQ(list->Add(com::ComBstr(text), position.Put()), S_OK);
        }
        return room;
    }

    com::ComPtr<IProject> project;
    com::ComPtr<IBoxCfg> config;
    // `docHost` stands before `doc` because members are built in this order and destroyed in
    // reverse, so the host passed to the model exists first and outlives it.
    RoomDocHost docHost;
    CBoxCfgDocModel doc{docHost};
};
