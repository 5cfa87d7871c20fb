// The diagnostic switch and the log folder the program loads reach the workers: their MAT dumps
// appear in the log folder only with the switch on, and the flash image copies always go there.
#include "AppTestSupport.h"

#include "../../shell/tests/FakePoster.h"
#include "../../shell/tests/StubCalls.h"

#include "common/InstancePtr.h"
#include "device/KwtFlashBlock.h"
#include "numrt/MatFile.h"
#include "shell/DebugDump.h"
#include "workspace/TavoViewerProcess.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using namespace app_test;
using numrt::Array;

// Starts the program with chosen log settings and checks which files turn up in which folder.
// Started() stores the two settings, rebuilds the app and loads them; RunViewerPass() then takes a
// viewer worker through one pass with stubbed calculations, and MatFiles() lists the dumps.
// Neither the worker nor the flash block is given the app, so the settings must reach them through
// state shared by the whole process.
class DiagnosticLogTest : public AppFixture
{
protected:
    // The dump switch outlives the app object, so it is turned off here even when a failed
    // assertion ends a test early.
    ~DiagnosticLogTest() override { SetMatlabDebugLog(false, ""); }

    // The program as started with these two settings.
    CVeskelApp& Started(int logMatlabFiles, const fs::path& logDirectory)
    {
        m_store.WriteInt("Application", "LogMatlabFiles", logMatlabFiles);
        m_store.WriteString("Application", "LogDirectory", logDirectory.string());
        // Lets go of the previous app before the next is made, as the loop over the cases calls
        // this repeatedly. A reference returned by an earlier call is no longer valid after this.
        m_app.reset();
        CVeskelApp& app = MakeApp();
        app.LoadAppSettings();
        return app;
    }

    // One smoothing pass of the viewer worker over a short impulse.
    static void RunViewerPass()
    {
        FakePoster poster;
        StubCalls calls;
        // Both stubs hand their first input back, so the pass gets through without real
        // calculations.
        calls.handlers["initpreprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(7.0), Array()};
        };
        calls.handlers["preprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0]};
        };
        TInstancePtr<CTavoViewerProcess> worker(new CTavoViewerProcess(calls));
        worker->SetOwner(55);
        worker->CThread::SetCommand(1);
        std::vector<double> x(300, 0.0);
        // Index 3 counts from zero; the dump is checked for the same sample with value(4).
        x[3] = 1.0;
        const CMklArray response(static_cast<int>(x.size()), 1, x.data(), nullptr);
        const std::uint16_t key =
            worker->AddRequest(&response, 48000, 0.5f, kViewerSmooth, 0, 0, 0, 0, 0, 0, 1);
        // Called directly instead of on a started thread, so the result is fetched only after the
        // pass has ended.
        worker->RunPass();
        CMklArray faces;
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(worker->GetSmoothResult(key, nullptr, &faces));
    }

    static std::vector<std::string> MatFiles(const fs::path& folder)
    {
        std::vector<std::string> names;
        // The iterator throws when the folder does not exist, so callers have to create it first.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".mat")
                names.push_back(entry.path().filename().string());
        // Directory entries come in no fixed order, so they are sorted before being compared with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DiagnosticLogTest, AWorkerDumpsIntoTheLogFolderOnlyWithTheSwitchOn)
{
    const fs::path logs = m_private.Folder().Path() / "logs";
    const fs::path missing = m_private.Folder().Path() / "new-logs";
    // A folder under a file cannot be made: the data folder stands in.
    const fs::path blocked = m_private.Folder().Path() / "plain-file" / "logs";
    std::ofstream(m_private.Folder().Path() / "plain-file") << "x";
    fs::create_directories(logs);
    const fs::path data = m_private.Folders().dataFolder;
    const struct
    {
        int on;
        fs::path setting;
        fs::path expected;
    } cases[] = {{1, logs, logs}, {0, logs, logs}, {1, missing, missing}, {1, blocked, data}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.string() + (c.on ? " on" : " off"));
        CVeskelApp& app = Started(c.on, c.setting);
        ASSERT_EQ(fs::path(app.GetLogFolder()), c.expected);
        // The free function must name the same folder as the app, also where the data folder
        // stands in for one that cannot be made.
        EXPECT_EQ(fs::path(GetLogFolder()), c.expected);
        fs::create_directories(c.expected);
        // The first two cases share a folder. Without this, the dumps of the first would still be
        // there in the second, which expects none.
        for (const auto& name : MatFiles(c.expected))
            fs::remove(c.expected / name);

        RunViewerPass();
        if (!c.on) {
            EXPECT_TRUE(MatFiles(c.expected).empty());
            continue;
        }
        // Stops here if a dump is absent, since the file is opened next.
        ASSERT_EQ(MatFiles(c.expected),
                  (std::vector<std::string>{"TVP_InitPreProcIn.mat", "TVP_PreProcIn.mat"}));
        const auto vars = numrt::loadMatFile((c.expected / "TVP_InitPreProcIn.mat").string());
        ASSERT_EQ(vars.size(), 2u);
        EXPECT_EQ(vars[0].first, "x");
        EXPECT_EQ(vars[0].second.numel(), 300);
        EXPECT_EQ(vars[0].second.value(4), 1.0) << "the request's response, 1-based";
        EXPECT_EQ(vars[1].first, "SPEAKERS");
    }
}

TEST_F(DiagnosticLogTest, TheReadBackImageGoesToTheLogFolderWhateverTheSwitch)
{
    const fs::path logs = m_private.Folder().Path() / "logs";
    fs::create_directories(logs);
    Started(0, logs);
    const fs::path working = fs::current_path();
    // If the working folder were the log folder, the last two checks would contradict each other.
    ASSERT_NE(working, logs);
    CKwtFlashBlock block;
    // Only a bare file name is given, so the folder has to come from the log setting, although the
    // dump switch was stored as 0.
    EXPECT_TRUE(block.SaveToFile("veskel_read.bin"));
    EXPECT_TRUE(fs::exists(logs / "veskel_read.bin"));
    EXPECT_FALSE(fs::exists(working / "veskel_read.bin"));
}

} // namespace
