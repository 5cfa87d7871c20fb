// A saved project is a compound file other readers open, and a save killed midway onto an
// existing project leaves the old or the new project.
#include "DocumentFixture.h"

#include "com/Guid.h"
#include "pelmo/StoreStreams.h"

#include <testing/KillDuringSave.h>
#include <testing/OleFileStreams.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using sorvan::testing::StreamsByOlefile;

using namespace doc_test;

constexpr int kExperiments = 120;

// A project document whose experiments are named after `value` (value-0, value-1, ...).
std::unique_ptr<CProjectDoc> ProjectOf(FakeHost& host, long value)
{
    auto document = std::make_unique<CProjectDoc>(host);
    EXPECT_TRUE(document->OnNewDocument());
    com::ComPtr<IExperiments> experiments;
    document->GetProject()->get_Experiments(experiments.Put());
    for (int i = 0; i < kExperiments; ++i) {
        const std::string name = std::to_string(value) + "-" + std::to_string(i);
        com::ComPtr<IExperiment> experiment;
        EXPECT_EQ(experiments->Add(com::ComBstr(com::Utf16FromUtf8(name)), experiment.Put()), S_OK);
    }
    return document;
}

// The value every experiment of the file is named after; -1 when the file does not open or
// its experiments disagree.
long ValueOfProjectFile(const fs::path& path)
{
    auto project = class_test::NewProject();
    auto root = com::QueryAs<_Root>(project.Get());
    if (root->OpenFile(com::ComBstr(com::Utf16FromUtf8(path.string()))) != S_OK)
        return -1;
    com::ComPtr<IExperiments> experiments;
    project->get_Experiments(experiments.Put());
    LONG count = 0;
    experiments->get_Count(&count);
    long found = -2;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IExperiment> experiment;
        if (experiments->get_Item(i, experiment.Put()) != S_OK)
            return -1;
        com::ComBstr name;
        com::QueryAs<_Collectable>(experiment.Get())->get_Name(name.Put());
        const long value = std::stol(com::Utf8FromBstr(name.Get()));
        if (found != -2 && value != found)
            return -1;
        found = value;
    }
    root->CloseFile();
    return count == kExperiments ? found : -1;
}

TEST(ProjectSave, SavedProjectOpensInAnotherCompoundFileReader)
{
    const sorvan::testing::TempFolder folder("project-olefile");
    FakeHost host;
    auto project = ProjectOf(host, 7);
    const fs::path path = folder.Path() / "Read.pqd";
    ASSERT_TRUE(project->OnSaveDocument(path.string()));
    project->OnCloseDocument();
    const auto streams = StreamsByOlefile(path);
    if (!streams)
        GTEST_SKIP() << "python3-olefile is not installed";
    const std::string versions = com::Utf8FromUtf16(kVersionInfoStreamName);
    const std::string directory = com::Utf8FromUtf16(kRootDirStreamName);
    EXPECT_NE(std::find(streams->begin(), streams->end(), versions), streams->end())
        << testing::PrintToString(*streams);
    EXPECT_NE(std::find(streams->begin(), streams->end(), directory), streams->end());
    // One stream per object at least: the project and its experiments.
    EXPECT_GT(streams->size(), static_cast<std::size_t>(kExperiments));
    EXPECT_EQ(ValueOfProjectFile(path), 7);
}

TEST(ProjectSave, KilledSaveAsOntoAnExistingProjectLeavesTheOldOrTheNewProject)
{
    const sorvan::testing::TempFolder folder("project-save-kill");
    const fs::path target = folder.Path() / "Target.pqd";
    FakeHost host;
    {
        auto first = ProjectOf(host, 1);
        ASSERT_TRUE(first->OnSaveDocument(target.string()));
        first->OnCloseDocument();
    }
    // How long a whole save takes here, to spread the kills over it.
    auto measured = ProjectOf(host, 2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(measured->OnSaveDocument((folder.Path() / "Measure.pqd").string()));
    const auto duration = std::chrono::steady_clock::now() - start;
    measured->OnCloseDocument();
    measured.reset();

    const auto counts = sorvan::testing::KillSavesAtSpreadMoments(
        32, duration, 1,
        [&](long next) -> std::function<bool()> {
            // Ids far from the parent's next ones, as the child inherits the generator.
            for (int skip = 0; skip < 100000; ++skip) {
                GUID ignored;
                CoCreateGuid(&ignored);
            }
            std::shared_ptr<CProjectDoc> project = ProjectOf(host, next);
            host.promptAnswers = {target.string()};
            return [project] { return project->FileSaveAs() == TRUE; };
        },
        [&] { return ValueOfProjectFile(target); });
    EXPECT_GT(counts.kept, 0);
    EXPECT_GT(counts.replaced, 0);
    RecordProperty("kept", counts.kept);
    RecordProperty("replaced", counts.replaced);
}

} // namespace
