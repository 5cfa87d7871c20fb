/*
 * Checks that arrays survive a trip through a MAT file, that a failed save leaves the earlier file
 * in place, and that unreadable files raise an error. Tests build their file names with the
 * fixture's path, which places them in a temporary folder.
 */
#include "TestSupport.h"

#include <testing/TempFolder.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace numrt;
using numrt::test::messageOf;
using numrt::test::sameArray;

namespace {

namespace fs = std::filesystem;

class MatFileTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return folder_.File(name); }

    // A new fixture object is made for each test, so a test does not depend on files another one
    // wrote.
    const sorvan::testing::TempFolder folder_{"numrt-mat"};
};

} // namespace

TEST_F(MatFileTest, WrittenArraysReadBackWithTheirNamesSizesAndParts)
{
    Array nested = cell(1, 2);
    nested.content(1) = row({1, 2, 3});
    nested.content(2) = "inner";
    Array record = makeStruct({{"gain", 0.5}, {"label", "OptScaleIn"}});
    Array pages = zeros(2, 2, 3);
    pages(2, 1, 3) = 7;
    // The order counts: arrays are compared by position, and the checks after the loop use places
    // 2, 7 and 8, so new entries belong at the end.
    const std::vector<NamedArray> written = {
        {"X", matrix({{1, 2, 3}, {4, 5, 6}})},
        {"Z", complex(column({1, -2}), column({0.5, 3}))},
        {"text", Array("Grüße")},
        {"flags", row({1, 0, 1}) != 0},
        {"pages", pages},
        {"none", Array()},
        {"emptyRow", zeros(1, 0)},
        {"nested", nested},
        {"record", record},
    };
    saveMatFile(path("dump"), written);
    ASSERT_TRUE(fs::exists(path("dump.mat"))); // the extension is added
    const std::vector<NamedArray> read = loadMatFile(path("dump.mat"));
    // Stops here if the count differs, because the loop indexes read by the positions of written.
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(written[k].first);
        EXPECT_EQ(read[k].first, written[k].first);
        EXPECT_TRUE(sameArray(read[k].second, written[k].second));
    }
    EXPECT_EQ(read[2].second.toString(), "Grüße");
    const Array& c = read[7].second;
    EXPECT_TRUE(sameArray(c.content(1), row({1, 2, 3})));
    EXPECT_EQ(c.content(2).toString(), "inner");
    const Array& s = read[8].second;
    EXPECT_EQ(s.fieldNames(), (std::vector<std::string>{"gain", "label"}));
    EXPECT_EQ(s.field("gain").scalar(), 0.5);
    EXPECT_EQ(s.field("label").toString(), "OptScaleIn");
}

TEST_F(MatFileTest, AFailedSaveLeavesTheOldFile)
{
    saveMatFile(path("keep.mat"), {{"X", Array(1.0)}});
    const auto before = fs::file_size(path("keep.mat"));
    EXPECT_EQ(messageOf([&] {
                  saveMatFile(path("keep.mat"), {{"1bad", Array(2.0)}});
              }),
              "Invalid variable name '1bad' for a MAT file.");
    EXPECT_EQ(fs::file_size(path("keep.mat")), before);
    // Both arrays are single numbers, so an equal file size alone would not rule out an overwrite;
    // the value does.
    EXPECT_EQ(loadMatFile(path("keep.mat"))[0].second.scalar(), 1.0);
    // nothing but the file itself is left in the folder
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1);
    // Only asks that some error is raised; its wording is not fixed.
    EXPECT_NE(messageOf([&] {
                  saveMatFile(path("missing/folder/x.mat"), {{"X", 1}});
              }),
              "<no error>");
}

TEST_F(MatFileTest, CorruptFilesGiveAClearError)
{
    {
        // The braces close the stream, so the text is written out before loadMatFile opens the
        // file.
        std::ofstream out(path("junk.mat"), std::ios::binary);
        out << "this is not a MAT file at all";
    }
    EXPECT_EQ(messageOf([&] { loadMatFile(path("junk.mat")); }),
              "The file '" + path("junk.mat") + "' is not a readable MAT file.");
    EXPECT_NE(messageOf([&] { loadMatFile(path("absent.mat")); }), "<no error>");
}
