/*
 * Tests the installation of microphones from signal files into a specifications library, and the
 * check that asks for one when the library has none. Each test writes small files into a temporary
 * folder, passes their paths to InstallMicrophoneFiles, and then reads the result back through the
 * library's microphone collection. Messages go to a sink that records them instead of showing
 * them, so the tests can also check what the user would have been told.
 */
#include "workspace/Microphone.h"

#include "ByteWriter.h"
#include "PelmTreeFixture.h"

#include "shell/MessageSink.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <fstream>

namespace {

// Sets itself as the message sink for as long as it lives and removes itself afterwards, so no
// pointer to it remains once a test ends. Each message is stored and answered with OK at once.
class CapturedMessages final : public IMessageSink
{
public:
    CapturedMessages() { SetMessageSink(this); }
    ~CapturedMessages() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

class MicrophoneTest : public testing::Test
{
protected:
    // Writes a text header followed by two binary samples. The caller's entries go in before the
    // closing bracket, so a test controls the serial number and calibration values, or leaves them
    // out. As 24-bit samples the values are fractions of 8388608, so they read as 1.0 and 0.5.
    std::string Write(const std::string& name, const std::string& entries)
    {
        const std::string path = (m_temp.Path() / name).string();
        std::ofstream out(path, std::ios::binary);
        out << "(\n(mode binary)\n(struct real)\n(dmode stream)\n(dtype bit24)\n(vsize 2)\n"
            << entries << ")\n";
        const std::vector<BYTE> body = ByteWriter().Long(8388608).Long(4194304).Bytes();
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<long>(body.size()));
        return path;
    }
    LONG Count()
    {
        LONG count = 0;
        EXPECT_EQ(m.microphones->get_Count(&count), S_OK);
        return count;
    }
    // Looks a microphone up by serial number. An unknown serial is no error: the call must still
    // succeed, and a result that holds no object becomes a null pointer.
    com::ComPtr<IMicrophone> Find(const char16_t* serial)
    {
        com::ComVariant found;
        EXPECT_TRUE(SUCCEEDED(m.microphones->FindName(com::ComBstr(serial).Get(), &found)));
        return found.vt == VT_DISPATCH ? com::QueryAs<IMicrophone>(found.pdispVal)
                                       : com::ComPtr<IMicrophone>();
    }

    PelmTreeFixture m;
    CapturedMessages messages;
    const sorvan::testing::TempFolder m_temp{"microphone"};
};

TEST_F(MicrophoneTest, ANewSerialIsInstalledWithItsCalibration)
{
    const std::string path = Write(
        "new.mic", "(serialnum SN-77)\n(micinvdel 37)\n(micscale 0.25)\n(samplerate 96000)\n");
    std::string remembered;
    ASSERT_TRUE(InstallMicrophoneFiles(m.specifications.Get(), {path}, &remembered));
    EXPECT_TRUE(messages.texts.empty());
    const auto microphone = Find(u"SN-77");
    ASSERT_TRUE(microphone);
    com::ComBstr id;
    ASSERT_EQ(microphone->get_ID(id.Put()), S_OK);
    EXPECT_EQ(remembered, com::Utf8FromBstr(id.Get())) << "it becomes the selected microphone";
    // The starting values differ from the expected ones, so a getter that leaves its output
    // untouched is noticed.
    LONG method = -1, delay = -1, rate = 0;
    FLOAT scale = 0;
    EXPECT_EQ(microphone->get_CalibrationMethod(&method), S_OK);
    EXPECT_EQ(method, 0) << "inverse with micinvdel";
    EXPECT_EQ(microphone->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 37);
    EXPECT_EQ(microphone->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, 0.25f);
    EXPECT_EQ(microphone->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000);
    com::ComVariant data;
    ASSERT_EQ(microphone->get_Data(&data), S_OK);
    ASSERT_TRUE(data.vt & VT_ARRAY);
    // The library hands its arrays out in its own element type.
    LONG index = 1;
    double second = 0;
    // SafeArrayGetElement copies an element in the array's own type, so a float array has to be
    // read into a float and widened afterwards. The expected 0.5 is exact in both types.
    if ((data.vt & ~VT_ARRAY) == VT_R4) {
        float value = 0;
        ASSERT_EQ(SafeArrayGetElement(data.parray, &index, &value), S_OK);
        second = value;
    } else {
        ASSERT_EQ(data.vt, VT_ARRAY | VT_R8);
        ASSERT_EQ(SafeArrayGetElement(data.parray, &index, &second), S_OK);
    }
    // The second sample is 4194304, and 4194304 / 8388608 is 0.5. The scale of 0.25 is stored
    // beside the data and not multiplied into it.
    EXPECT_EQ(second, 0.5);
}

TEST_F(MicrophoneTest, AnInstalledSerialIsLeftUnchanged)
{
    // The installed microphone gets a delay of 5 while the file says 37, so overwriting it would
    // show in the value read back.
    ASSERT_EQ(m.microphone->put_Delay(5), S_OK);
    const std::string path = Write("again.mic", "(serialnum MIC-1)\n(micinvdel 37)\n");
    std::string remembered = "before";
    EXPECT_FALSE(InstallMicrophoneFiles(m.specifications.Get(), {path}, &remembered));
    // The fixture's library starts with two microphones, and the refused file adds none.
    EXPECT_EQ(Count(), 2);
    LONG delay = 0;
    EXPECT_EQ(m.microphone->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 5);
    EXPECT_EQ(remembered, "before");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Microphone MIC-1 is already installed. Try deleting the existing "
                                 "microphone manually and re-installing.");
}

TEST_F(MicrophoneTest, WrongExtensionsAndUnreadableFilesArePassedOverAndTheRestInstalled)
{
    const std::string capitals = Write("LOUD.MIC", "(serialnum SN-1)\n");
    const std::string noSerial = Write("plain.mic", "");
    const std::string broken = (m_temp.Path() / "missing.mic").string();
    const std::string good = Write("good.mic", "(serialnum SN-2)\n");
    std::string remembered;
    // One good file among four is enough for success, and the three bad ones before it do not stop
    // the loop.
    EXPECT_TRUE(InstallMicrophoneFiles(m.specifications.Get(), {capitals, noSerial, broken, good},
                                       &remembered));
    // Only the wrong extension is reported. The file without a serial number and the missing file
    // are passed over without a message.
    EXPECT_EQ(messages.texts, std::vector<std::string>{kInvalidFileType});
    EXPECT_FALSE(Find(u"SN-1")) << "an extension in capitals is refused";
    EXPECT_TRUE(Find(u"SN-2"));
    EXPECT_EQ(Count(), 3);
    LONG method = -1;
    EXPECT_EQ(Find(u"SN-2")->get_CalibrationMethod(&method), S_OK);
    EXPECT_EQ(method, 1) << "forward without micinvdel";
    // The folder keeps its trailing slash.
    EXPECT_EQ(MicrophoneFolderOf("/data/mics/good.mic"), "/data/mics/");
}

TEST_F(MicrophoneTest, TheCheckAsksOnlyWithoutAnyMicrophone)
{
    int asked = 0;
    const auto yes = [&] {
        ++asked;
        return IDYES;
    };
    const auto no = [&] {
        ++asked;
        return IDNO;
    };
    const auto fails = [] { return FALSE; };
    const auto works = [] { return TRUE; };
    EXPECT_FALSE(CheckMicrophoneInstalled(nullptr, yes, works)) << "no library";
    // The installer passed here would fail, yet the check succeeds: with a microphone present
    // neither callback decides anything.
    EXPECT_TRUE(CheckMicrophoneInstalled(m.specifications.Get(), yes, fails));
    EXPECT_EQ(asked, 0) << "a microphone is installed";

    ASSERT_EQ(m.microphones->RemoveAll(), S_OK);
    // With an empty library the answer counts: No lets the caller go on without a microphone,
    // while Yes makes the installer's own result the outcome.
    EXPECT_TRUE(CheckMicrophoneInstalled(m.specifications.Get(), no, fails)) << "No goes on";
    EXPECT_FALSE(CheckMicrophoneInstalled(m.specifications.Get(), yes, fails));
    EXPECT_TRUE(CheckMicrophoneInstalled(m.specifications.Get(), yes, works));
    // Only the three calls on the empty library asked; the null library and the one with
    // microphones did not.
    EXPECT_EQ(asked, 3);
}

} // namespace
