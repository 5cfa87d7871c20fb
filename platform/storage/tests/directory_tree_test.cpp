// The directory of the root storage stays a valid red-black tree in the format's name order
// (shorter names first, then upper-case comparison), whatever order names arrive in.
#include "storage/Storage.h"

#include "../src/CompoundFile.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <string>
#include <vector>

namespace {

using storage::CompareNames;
using storage::kNoStream;

TEST(DirectoryTree, NameOrderIsLengthFirstThenUpperCase)
{
    // Two code units against three: the length decides before any letter is compared.
    EXPECT_LT(CompareNames(u"ZZ", u"AAA"), 0);
    EXPECT_EQ(CompareNames(u"rootdir-v100", u"ROOTDIR-V100"), 0);
    EXPECT_LT(CompareNames(u"ROOT", u"root-"), 0);
    EXPECT_LT(CompareNames(u"abc", u"ABD"), 0);
    EXPECT_GT(CompareNames(u"b", u"A"), 0);
    EXPECT_GT(CompareNames(u"_", u"a"),
              0); // the comparison is of upper-cased code units: 0x5F > 0x41
}

// Black height of the subtree, or -1 when a rule is broken (order, red-red, unequal heights).
int CheckSubtree(const storage::CompoundFile& file, std::uint32_t id, const std::u16string* low,
                 const std::u16string* high, int& count)
{
    // A missing child has black height 1, so a red leaf also yields 1 and a black leaf 2. No valid
    // subtree yields 0 or less.
    if (id == kNoStream)
        return 1;
    const auto& e = file.Entry(id);
    ++count;
    // The bounds are the nearest ancestors on either side, so a node deep in the wrong half is
    // caught, not only one misplaced against its parent. They are exclusive: names that differ
    // only in case compare equal and break the rule.
    if ((low != nullptr && CompareNames(*low, e.name) >= 0) ||
        (high != nullptr && CompareNames(e.name, *high) >= 0))
        return -1;
    // Colour 0 is red and 1 is black.
    for (std::uint32_t child : {e.left, e.right})
        if (e.color == 0 && child != kNoStream && file.Entry(child).color == 0)
            return -1;
    const int left = CheckSubtree(file, e.left, low, &e.name, count);
    const int right = CheckSubtree(file, e.right, &e.name, high, count);
    // Two broken subtrees would both give -1 and look equal, hence the separate sign tests.
    if (left < 0 || right < 0 || left != right)
        return -1;
    return left + (e.color == 1 ? 1 : 0);
}

TEST(DirectoryTree, StaysRedBlackUnderEveryInsertionOrder)
{
    std::vector<std::string> names;
    // 37 shares no factor with 1000, so the 400 numbers are distinct: i = 1 gives "N37", i = 28
    // gives "N36".
    for (int i = 0; i < 400; ++i)
        names.push_back("N" + std::to_string(i * 37 % 1000) + (i % 3 == 0 ? "x" : ""));
    std::vector<std::vector<std::string>> orders = {names, names, names};
    // Plain string order, which is not the directory's: "N100x" comes before "N37" here, but after
    // it in the tree because it is longer.
    std::sort(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(7));
    for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        TempFolder folder;
        const std::string path = folder.File("tree.cfb");
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
        for (std::size_t i = 0; i < orders[o].size(); ++i) {
            ASSERT_EQ(WriteWholeStream(stg,
                                       std::u16string(orders[o][i].begin(), orders[o][i].end()),
                                       Pattern(i % 50, i)),
                      S_OK);
        }
        ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
        stg->Release();

        // Loaded afresh from disk after the release, so the tree examined is the committed one.
        storage::CompoundFile file;
        ASSERT_EQ(
            storage::CompoundFile::Load(storage::PosixFile(open(path.c_str(), O_RDONLY)), file),
            S_OK);
        const auto& root = file.Entry(0);
        ASSERT_NE(root.child, kNoStream);
        EXPECT_EQ(file.Entry(root.child).color, 1) << "the tree's top is black";
        int count = 0;
        EXPECT_GT(CheckSubtree(file, root.child, nullptr, nullptr, count), 0);
        // Catches entries that were written but cannot be reached from the top.
        EXPECT_EQ(count, static_cast<int>(names.size()));
    }
}

} // namespace
