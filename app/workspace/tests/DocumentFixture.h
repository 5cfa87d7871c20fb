#pragma once

// What the document tests share: a program around the workspace with the real data model, a
// message sink that answers each box from a script and checks the answer is one of its
// buttons, and a view that records every hint.
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include "ClassTestSupport.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"

#include "shell/MessageSink.h"
#include "shell/WizardEntryPoints.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace doc_test {

namespace fs = std::filesystem;

// Installs itself as the program's message sink for its lifetime and leaves none behind, so two of
// them must not overlap.
class ScriptedSink : public IMessageSink
{
public:
    struct Box
    {
        std::string text;
        UINT style;
    };
    ScriptedSink() { SetMessageSink(this); }
    ~ScriptedSink() { SetMessageSink(nullptr); }
    ScriptedSink(const ScriptedSink&) = delete;
    ScriptedSink& operator=(const ScriptedSink&) = delete;

    int ShowMessage(const std::string& text, UINT style, UINT) override
    {
        boxes.push_back({text, style});
        const MessageButtons buttons = ButtonsOfStyle(style);
        // With no scripted answer left, the box is answered with the first button of its style.
        int answer = buttons.answers.front();
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // A wrong answer fails the test but is still returned, so the code under test carries on.
        EXPECT_NE(std::find(buttons.answers.begin(), buttons.answers.end(), answer),
                  buttons.answers.end())
            << "answer " << answer << " is not a button of \"" << text << "\"";
        return answer;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Box& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::vector<Box> boxes;
    std::deque<int> answers;
};

// Models and events are real, while calls that would touch the user interface are only counted or
// recorded. Tests change viewCreatable and canMeasure to steer the document into its failure
// paths.
class FakeHost : public IWorkspaceHost
{
public:
    FakeHost() : library(class_test::NewSpecifications()) {}

    ISpecifications* NameLibrary() override { return library.Get(); }
    std::string NameLibraryPath() const override { return libraryPath; }
    bool CreateProjectsView() override { return viewCreatable; }
    void SendInitialUpdate() override { ++initialUpdates; }
    void RemoveAllTabs() override { ++tabRemovals; }
    void UpdateTitle(const std::string& projectTitle) override { titles.push_back(projectTitle); }
    bool CanMeasure() override { return canMeasure; }
    std::string DefaultWorkspaceFile() const override { return defaultWorkspace; }
    void AddToRecentFiles(const std::string& path) override { recent.push_back(path); }
    LONG Units() const override { return 0; }
    HRESULT CreateProject(com::ComPtr<IProject>& out) override
    {
        out = class_test::NewProject();
        return out ? S_OK : E_FAIL;
    }
    CDataModelEvents* DataModelEvents() override { return &events; }
    // An exhausted script acts as a cancel and leaves the name untouched. Otherwise the scripted
    // path replaces the name, and the result is 0 for an empty path and 2 for another.
    int PromptFileName(std::string& name, UINT, DWORD, UINT kinds) override
    {
        // Recorded before the answer overwrites it, so this is the name the document suggested.
        prompts.push_back(name);
        promptKinds.push_back(kinds);
        if (promptAnswers.empty())
            return 0;
        name = promptAnswers.front();
        promptAnswers.pop_front();
        return name.empty() ? 0 : 2;
    }
    CWizardEntryPoints* Wizards() override { return &wizards; }
    CSubDocumentFactories* SubDocuments() override { return &factories; }

    com::ComPtr<ISpecifications> library;
    std::string libraryPath;
    std::string defaultWorkspace;
    bool viewCreatable = true;
    bool canMeasure = true;
    int initialUpdates = 0;
    int tabRemovals = 0;
    std::vector<std::string> titles;
    std::vector<std::string> recent;
    std::vector<std::string> prompts;
    std::vector<UINT> promptKinds;
    // A path chosen in each prompt; an empty one cancels.
    std::deque<std::string> promptAnswers;
    CDataModelEvents events;
    CWizardEntryPoints wizards;
    CSubDocumentFactories factories;
};

// Records every hint a document sends: its number and, for the hints that carry a document,
// which one.
class HintRecorder : public IDocView
{
public:
    struct Hint
    {
        std::uintptr_t hint;
        const void* object;
    };
    // Root names are copied during the call, because AttachRoot passes a record from its own stack
    // frame. The stored object pointers may dangle afterwards, so compare them but do not
    // dereference them.
    void OnUpdate(QWidget*, std::uintptr_t hint, const void* object) override
    {
        hints.push_back({hint, object});
        if (hint == HINT_WORKSPACE_ROOT)
            rootNames.push_back(static_cast<const CProjectData*>(object)->name);
    }
    std::vector<std::uintptr_t> Numbers() const
    {
        std::vector<std::uintptr_t> numbers;
        for (const Hint& h : hints)
            numbers.push_back(h.hint);
        return numbers;
    }
    std::vector<Hint> hints;
    std::vector<std::string> rootNames;
};

// A new, empty project saved in the folder as `name`.pqd; each has its own identity.
inline fs::path SaveProjectFile(const fs::path& folder, const std::string& name)
{
    auto project = class_test::NewProject();
    auto root = com::QueryAs<_Root>(project.Get());
    const fs::path path = folder / (name + ".pqd");
    EXPECT_EQ(root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path.string()))), S_OK);
    EXPECT_EQ(root->CloseFile(), S_OK);
    return path;
}

// The names of the workspace's projects, in its order.
inline std::vector<std::string> ProjectNamesOf(const CWorkspaceDoc& workspace)
{
    std::vector<std::string> names;
    for (int i = 0; i < workspace.GetProjectCount(); ++i)
        names.push_back(workspace.GetProjectDoc(i)->GetName());
    return names;
}

// A workspace with the fake program, a scripted sink and a recording view, over a temporary
// folder.
class WorkspaceTest : public testing::Test
{
protected:
    // Both host paths lie inside the temporary folder, so saving the name library, or saving the
    // workspace without a path, writes there. The view is added before any document is opened and
    // so sees the hints from the start.
    WorkspaceTest() : folder("workspace-doc")
    {
        host.libraryPath = (folder.Path() / "namelib.pqs").string();
        host.defaultWorkspace = (folder.Path() / "Workspace.pqw").string();
        workspace = std::make_unique<CWorkspaceDoc>(host);
        workspace->AddView(&view);
    }
    // The view is removed first, so the hints of the final clean-up are not recorded. The contents
    // go while the sink and host still exist.
    ~WorkspaceTest() override
    {
        workspace->RemoveView(&view);
        workspace->DeleteContents();
    }

    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    std::vector<std::string> ProjectNames() const { return ProjectNamesOf(*workspace); }

    // Members are destroyed in reverse order: the workspace goes first, while the host it refers
    // to and the sink that answers its boxes are still alive, and the folder goes last.
    sorvan::testing::TempFolder folder;
    ScriptedSink sink;
    FakeHost host;
    HintRecorder view;
    std::unique_ptr<CWorkspaceDoc> workspace;
};

} // namespace doc_test
