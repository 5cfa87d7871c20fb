/*
 * Fills its members step by step, each step taking its input from an earlier one. The
 * specifications yield a model and its configuration, the project's speaker and speaker
 * configuration are made from these, and the experiment's link is made from the first speaker
 * measurement. The roots come last, as a second interface on the two top objects. NameOf is
 * separate from the fixture and reads a name back from an object that a test gets hold of.
 */
#pragma once

// A small data model for the tests of the trees, combos and drag and drop: a specifications
// library with a maker, a model and two microphones, and a project with a speaker EQ whose
// configuration holds two measurements, a room EQ with one position and its measurement, a
// device configuration and an experiment that links the first measurement.
#include "ClassTestSupport.h"

#include "com/Bstr.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <gtest/gtest.h>

#include <string>

struct PelmTreeFixture
{
    // The steps use EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. After a failed step the constructor therefore goes on, so the
    // first failure reported is the one to look at.
    explicit PelmTreeFixture(const char16_t* speakerName = u"Front")
    {
        using class_test::MakerModel;
        using class_test::NewProject;
        using class_test::NewSpecifications;
        specifications = NewSpecifications();
        project = NewProject();
        MakerModel made = class_test::AddMakerModel(specifications.Get());
        model = made.model;
        modelConfig = made.modelConfig;
        EXPECT_EQ(specifications->get_Microphones(microphones.Put()), S_OK);
        EXPECT_EQ(microphones->Add(com::ComBstr(u"MIC-1"), microphone.Put()), S_OK);
        EXPECT_EQ(microphones->Add(com::ComBstr(u"MIC-2"), microphone2.Put()), S_OK);

        EXPECT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        // The model and the modelConfig used two lines below come from the same AddMakerModel
        // call, so the speaker and its configuration refer to the same model.
        EXPECT_EQ(speakers->Add(com::ComBstr(speakerName), model.Get(), speaker.Put()), S_OK);
        EXPECT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        EXPECT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);
        EXPECT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
        EXPECT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, measurement.Put()), S_OK);
        EXPECT_EQ(measurements->Add(com::ComBstr(u"Tweeter"), nullptr, measurement2.Put()), S_OK);

        EXPECT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        EXPECT_EQ(rooms->Add(com::ComBstr(u"Lounge"), room.Put()), S_OK);
        EXPECT_EQ(room->get_Positions(positions.Put()), S_OK);
        EXPECT_EQ(positions->Add(com::ComBstr(u"Sofa"), position.Put()), S_OK);
        EXPECT_EQ(position->get_Measurements(roomMeasurements.Put()), S_OK);
        EXPECT_EQ(roomMeasurements->Add(com::ComBstr(u"Left"), roomMeasurement.Put()), S_OK);

        EXPECT_EQ(project->get_BoxCfgs(boxCfgs.Put()), S_OK);
        EXPECT_EQ(boxCfgs->Add(com::ComBstr(u"Setup"), boxCfg.Put()), S_OK);

        // This list is not kept as a member, only the experiment made from it; a test that needs
        // the list asks the project for it again.
        com::ComPtr<IExperiments> experiments;
        EXPECT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        EXPECT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
        EXPECT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
        // Links "Woofer" and leaves "Tweeter" without a link, so a test has a measurement of each
        // sort.
        EXPECT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);

        projectRoot = com::QueryAs<_Root>(project.Get());
        catalogue = com::QueryAs<_Root>(specifications.Get());
    }

    // Members are released in reverse order: the two roots first and the specifications, from
    // which the project's speaker took its model, last.
    com::ComPtr<ISpecifications> specifications;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfig> modelConfig;
    com::ComPtr<IMicrophones> microphones;
    com::ComPtr<IMicrophone> microphone;
    com::ComPtr<IMicrophone> microphone2;
    com::ComPtr<IProject> project;
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IMeasurement> measurement;
    com::ComPtr<IMeasurement> measurement2;
    com::ComPtr<IRoomEQs> rooms;
    com::ComPtr<IRoomEQ> room;
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    com::ComPtr<IRoomMeasurements> roomMeasurements;
    com::ComPtr<IRoomMeasurement> roomMeasurement;
    com::ComPtr<IBoxCfgs> boxCfgs;
    com::ComPtr<IBoxCfg> boxCfg;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IExpMeasureLinks> links;
    com::ComPtr<IExpMeasureLink> link;
    com::ComPtr<_Root> projectRoot;
    com::ComPtr<_Root> catalogue;
};

// An object without _Collectable gives an empty name instead of a failure, so a comparison with an
// expected name shows the mismatch.
inline std::u16string NameOf(IUnknown* object)
{
    com::ComBstr name;
    if (auto item = com::QueryAs<_Collectable>(object))
        item->get_Name(name.Put());
    return std::u16string(name.View());
}
