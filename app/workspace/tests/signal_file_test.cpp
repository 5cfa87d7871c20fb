/*
 * Writes small signal files to a temporary folder and reads them back through ReadSignalFile and
 * ReadSignalFileToMatlab. A file is a parenthesised text header followed by the raw samples, and
 * the header decides whether the body is accepted and how it is scaled. The fixture's Entries
 * builds a header that is accepted once a vsize is added, and Write joins it to a body, so a case
 * can change one entry at a time.
 */
#include "workspace/SignalFile.h"

#include "ByteWriter.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

class SignalFileTest : public testing::Test
{
protected:

    // A file of the header's entries (one per line, inside the outer parentheses) and a body.
    std::string Write(const std::string& entries, const std::vector<BYTE>& body)
    {
        // The counter gives a new name per call, so cases within one test do not overwrite each
        // other's files.
        const std::string path = (m_folder / ("f" + std::to_string(m_count++) + ".mic")).string();
        // Binary mode keeps the sample bytes and the line ends as written; the body starts right
        // after the newline that follows the closing parenthesis.
        std::ofstream out(path, std::ios::binary);
        out << "; microphone\n(\n" << entries << ")\n";
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<long>(body.size()));
        return path;
    }

    // The defaults describe the accepted form: binary, real, stream, bit24. The vsize is left to
    // extra, since it has to match the body.
    static std::string Entries(const std::string& extra, const std::string& dtype = "bit24",
                               const std::string& mode = "binary",
                               const std::string& structure = "real",
                               const std::string& dmode = "stream")
    {
        return "(mode " + mode + ")\n(struct " + structure + ")\n(dmode " + dmode + ")\n(dtype " +
               dtype + ")\n" + extra;
    }

private:
    // Must stay declared before m_folder, which is initialised from its path.
    const sorvan::testing::TempFolder m_temp{"signal-file"};
    const std::filesystem::path m_folder = m_temp.Path();
    int m_count = 0;
};

TEST_F(SignalFileTest, SamplesAreScaledTwentyFourBitFixedPoint)
{
    // A sample takes four bytes and is divided by 2^23 = 8388608. So 4194304 gives 0.5, and the
    // smallest step, 1, gives 1/8388608 = 1.1920928955078125e-07.
    const std::vector<BYTE> body =
        ByteWriter().Long(8388608).Long(-8388608).Long(4194304).Long(1).Bytes();
    const struct
    {
        const char* scale;
        double factor;
    } cases[] = {{"", 1.0}, {"(scale 0.5)\n", 0.5}, {"(scale 1)\n", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string path = Write(Entries(std::string("(vsize 4)\n") + c.scale), body);
        COleSafeArray samples;
        ASSERT_TRUE(ReadSignalFile(path, samples));
        ASSERT_EQ(samples.GetDim(), 1u);
        long upper = -1;
        samples.GetUBound(1, &upper);
        ASSERT_EQ(upper, 3);
        const double expected[] = {1.0, -1.0, 0.5, 1.1920928955078125e-07};
        for (long i = 0; i < 4; ++i) {
            double value = 0;
            samples.GetElement(&i, &value);
            // Exact comparison works because the samples and the factors 1.0 and 0.5 are powers of
            // two, so no rounding comes in.
            EXPECT_EQ(value, c.factor * expected[i]) << i;
        }
    }
}

TEST_F(SignalFileTest, HeaderValuesAndTheCalibrationMethod)
{
    const std::vector<BYTE> body = ByteWriter().Long(8388608).Bytes();
    const std::string inverse =
        Write(Entries("(vsize 1)\n(serialnum MK-4711)\n(micinvdel 37)\n(micscale 0.125)\n"
                      "(samplerate 96000)\n"),
              body);
    CString serial;
    int method = -1, delay = -1, rate = 0;
    float scale = 0;
    numrt::Array samples;
    ASSERT_TRUE(
        ReadSignalFileToMatlab(inverse, samples, {&serial, &method, &delay, &scale, &rate}));
    EXPECT_EQ(serial, "MK-4711");
    EXPECT_EQ(method, 0) << "PQ_CAL_INVERSE";
    EXPECT_EQ(delay, 37);
    EXPECT_EQ(scale, 0.125f);
    EXPECT_EQ(rate, 96000);
    EXPECT_EQ(samples.rows(), 1);
    EXPECT_EQ(samples.cols(), 1);
    EXPECT_EQ(samples.realData()[0], 1.0);

    const std::string forward = Write(Entries("(vsize 1)\n"), body);
    // The variables still hold MK-4711, 0 and 37 from the first file. The reader has to overwrite
    // them with its defaults when the entries are missing; the two null outputs are simply not
    // wanted.
    ASSERT_TRUE(
        ReadSignalFileToMatlab(forward, samples, {&serial, &method, &delay, nullptr, nullptr}));
    EXPECT_EQ(method, 1) << "PQ_CAL_FORWARD";
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(serial, "");
}

TEST_F(SignalFileTest, OtherBodiesAndShortFilesAreRefused)
{
    const std::vector<BYTE> body = ByteWriter().Long(1).Long(2).Long(3).Bytes();
    // The body is three samples, 12 bytes. A vsize of 4 needs 16 bytes, and dropping the last byte
    // leaves 11, so both are refused rather than read in part. 4294967295 samples would need
    // 17179869180 bytes, a size that does not fit in 32 bits.
    const struct
    {
        const char* what;
        std::string entries;
        std::vector<BYTE> body;
    } cases[] = {
        {"text", Entries("(vsize 3)\n", "bit24", "text"), body},
        {"intelhex", Entries("(vsize 3)\n", "bit24", "intelhex"), body},
        {"complex", Entries("(vsize 3)\n", "bit24", "binary", "complex"), body},
        {"periodic", Entries("(vsize 3)\n", "bit24", "binary", "real", "periodic"), body},
        {"bit16", Entries("(vsize 3)\n", "bit16"), body},
        {"bit32", Entries("(vsize 3)\n", "bit32"), body},
        {"double", Entries("(vsize 3)\n", "double"), body},
        {"no dtype", "(mode binary)\n(struct real)\n(dmode stream)\n(vsize 3)\n", body},
        {"vsize 0", Entries("(vsize 0)\n"), body},
        {"no vsize", Entries(""), body},
        {"short by a whole sample", Entries("(vsize 4)\n"), body},
        {"short by part of a sample", Entries("(vsize 3)\n"),
         std::vector<BYTE>(body.begin(), body.end() - 1)},
        {"no body", Entries("(vsize 3)\n"), {}},
        {"vsize beyond any file", Entries("(vsize 4294967295)\n"), body},
        {"damaged header", Entries("(vsize many)\n"), body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COleSafeArray samples;
        int method = -1;
        EXPECT_FALSE(ReadSignalFile(Write(c.entries, c.body), samples, {nullptr, &method}));
        EXPECT_EQ(samples.vt, VT_EMPTY) << "nothing is returned";
    }
    COleSafeArray samples;
    EXPECT_FALSE(ReadSignalFile("/nonexistent/folder/x.mic", samples));
    // Same body and vsize as most refused cases, so those refusals come from the entry that was
    // changed.
    EXPECT_TRUE(ReadSignalFile(Write(Entries("(vsize 3)\n"), body), samples)) << "the good file";
}

} // namespace
