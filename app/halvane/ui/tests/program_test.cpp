// The program itself against the simulated device on a pseudo-terminal, headless: it finds the
// device over its serial transport, keeps what it learnt, and exits cleanly when closed.
#include "AppTestSupport.h"
#include <testing/ChildProcess.h>

#include "devsim/DeviceModel.h"
#include "halvane/AppSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace app_test;

namespace {

using sorvan::testing::ChildProcess;

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"run", "data", "home"})
            fs::create_directories(m_private.Folder().Path() / folder);
        fs::permissions(m_private.Folder().Path() / "run", fs::perms::owner_all);
        m_port = m_private.Folder().File("run/port");
        ASSERT_TRUE(
            m_devsim.Start({ChildProcess::Program("devsim"), "--pty", "--link", m_port}, true));
    }

    // Starts the program in the test's own folders and waits until its link indicator is on;
    // headless, or on the X display given.
    void StartProgram(const std::vector<std::string>& arguments, const std::string& display = {})
    {
        const fs::path root = m_private.Folder().Path();
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        if (display.empty()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("DISPLAY", display.c_str(), 1);
            // The keyboard library under Qt's X11 plug-in hands strndup a buffer without a
            // terminator, which the strict string check takes for an overflow.
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string relaxed =
                std::string(options != nullptr ? options : "") + ":strict_string_checks=0";
            setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
        }
        std::vector<std::string> words{ChildProcess::Program("halvane")};
        words.insert(words.end(), arguments.begin(), arguments.end());
        m_log = m_private.Folder().File("halvane.log");
        ASSERT_TRUE(m_program.Start(words, false, 10000, m_log));
        ASSERT_TRUE(WaitForCondition(
            [&] { return Log().find("Tavo Link OK") != std::string::npos; }, 60000))
            << Log();
    }

    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Closes the program as the desktop would and returns its exit status.
    int Close()
    {
        m_program.Signal(SIGTERM);
        return m_program.Wait(60000);
    }

    PrivateSettings m_private;
    CRegistrySettingsStore m_store{kRegistryKey, "Halvane V1"};
    ChildProcess m_devsim;
    ChildProcess m_program;
    std::string m_port;
    std::string m_log;
};

TEST_F(ProgramTest, IdentifiesTheDeviceOnItsSerialPortAndExitsCleanly)
{
    m_store.WriteInt(kSectionApplication, "PortType", 2);
    m_store.WriteString(kSectionApplication, "CommPort", m_port);
    StartProgram({});
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 0);

    const int status = Close();
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Log();
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 1);
    // What it learnt of the device is kept for the next run.
    std::vector<BYTE> bytes;
    ASSERT_TRUE(m_store.GetBinary(kSectionApplication, "CachedInfo", bytes));
    CBoxInfo info;
    ASSERT_TRUE(DecodeCachedInfo(bytes, info));
    EXPECT_EQ(info.m_unCodeVersion, DeviceModel::kDefaultCodeVersion);
    EXPECT_EQ(m_store.GetString(kSectionApplication, "CommPort", ""), m_port);
}

TEST_F(ProgramTest, ALinkForThisRunLeavesTheUsersLinkSettingsAlone)
{
    m_store.WriteInt(kSectionApplication, "PortType", 1);
    m_store.WriteString(kSectionApplication, "CommPort", "/dev/ttyUSB0");
    StartProgram({"--rs232", m_port});
    const int status = Close();
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "PortType", -1), 1);
    EXPECT_EQ(m_store.GetString(kSectionApplication, "CommPort", ""), "/dev/ttyUSB0");
    std::vector<BYTE> bytes;
    EXPECT_FALSE(m_store.GetBinary(kSectionApplication, "CachedInfo", bytes));
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 1);
}

// The window system ends the program itself when its display goes away: that run still ended
// cleanly, so the next start does not take it for a crash.
TEST_F(ProgramTest, ARunWhoseDisplayGoesAwayIsRecordedAsEndedCleanly)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    ChildProcess display;
    ASSERT_TRUE(display.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, true, 30000,
                              m_private.Folder().File("xvfb.log")));
    m_store.WriteInt(kSectionApplication, "PortType", 2);
    m_store.WriteString(kSectionApplication, "CommPort", m_port);
    StartProgram({}, ":" + display.FirstLine());
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 0);

    display.Kill(SIGTERM);
    const int status = m_program.Wait(60000);
    ASSERT_NE(status, -1) << "still running without its display\n" << Log();
    ASSERT_TRUE(WIFEXITED(status)) << Log();
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 1) << Log();
}

std::string ReadFile(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Started where no display can be opened, it says so and ends with an error, not a core.
TEST(ProgramTextTest, WithoutADisplayItSaysSoAndEndsWithAnError)
{
    PrivateSettings folders;
    const std::string err = folders.Folder().File("err.txt");
    ChildProcess program;
    const std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                ChildProcess::Program("halvane") + " 2>" + err;
    ASSERT_TRUE(program.Start({"/bin/sh", "-c", command}));
    const int status = program.Wait(30000);
    ASSERT_TRUE(WIFEXITED(status))
        << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
        << ReadFile(err);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadFile(err).find("halvane: no display could be opened"), std::string::npos)
        << ReadFile(err);
}

// Help and version are answered on a terminal without any display.
TEST(ProgramTextTest, HelpAndVersionNeedNoDisplay)
{
    PrivateSettings folders;
    const std::string out = folders.Folder().File("out.txt");
    const std::string err = folders.Folder().File("err.txt");
    struct Case
    {
        const char* argument;
        int code;
        const char* inOutput;
        const char* inErrors;
    };
    const Case cases[] = {
        {"--help", 0, "--rs232 <PORT>", ""},
        {"-h", 0, "[files...]", ""},
        {"--version", 0, "Halvane 1.00", ""},
        // Asked for among other arguments, the help still comes without a display.
        {"--rs232 /dev/null -h", 0, "--rs232 <PORT>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ChildProcess program;
        const std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                    ChildProcess::Program("halvane") + " " + c.argument + " >" +
                                    out + " 2>" + err;
        ASSERT_TRUE(program.Start({"/bin/sh", "-c", command}));
        const int status = program.Wait(30000);
        const auto read = ReadFile;
        ASSERT_TRUE(WIFEXITED(status)) << read(err);
        EXPECT_EQ(WEXITSTATUS(status), c.code) << read(err);
        EXPECT_NE(read(out).find(c.inOutput), std::string::npos) << read(out);
        EXPECT_NE(read(err).find(c.inErrors), std::string::npos) << read(err);
    }
}

} // namespace
