/*
 * Holds the error table to its exact texts and result codes, and checks the text built for
 * internal errors. The table test compares PelmoErrorResult and LoadPelmoString with literals for
 * the whole range of error identifiers, so even a change of spacing or punctuation in a message
 * fails.
 */
#include "pelmo/PelmoErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(PelmoErrors, EveryIdentifierHasItsExactTextAndResult)
{
    const struct
    {
        UINT id;
        // Written out in full instead of computed, so the formula is tested too: 4000 is 0xFA0 and
        // gives 0x80040FA0.
        std::uint32_t hr;
        const char16_t* text;
    } cases[] = {
        {4000, 0x80040FA0, u"An item with that name already exists in the collection"},
        {4001, 0x80040FA1, u"Cannot remove item.  Remove all items from child collection(s) first"},
        {4002, 0x80040FA2, u"The array size does not match the number of output channels"},
        {4003, 0x80040FA3, u"The array has more than 2 dimensions"},
        {4004, 0x80040FA4, u"The parameter was not an array of variants"},
        {4005, 0x80040FA5, u"There is no current file open to save to. Use \"SaveAs' instead."},
        {4006, 0x80040FA6, u"The parameter was not an array of floats"},
        {4007, 0x80040FA7, u"The Array contains a data type this program does not accept"},
        {4008, 0x80040FA8,
         u"Cannot remove item. It is referenced by an item in a different collection"},
        {4009, 0x80040FA9, u"Released higher level containers have orphaned object."},
        {4010, 0x80040FAA, u"The requested object does not exist."},
        {4011, 0x80040FAB, u"The object could not be located."},
        {4012, 0x80040FAC, u"Internal object map is null"},
        {4013, 0x80040FAD,
         u"The new object has been modified before loading from the storage file"},
        {4014, 0x80040FAE, u"The file format is not recognized"},
        {4015, 0x80040FAF,
         u"The object is located in a different project file.\nUse copy/paste to transfer data "
         u"between projects."},
        {4016, 0x80040FB0, u"The parameter is derived from a different parent."},
        {4017, 0x80040FB1, u"Internal exception error in file %hs at line %d "},
        {4018, 0x80040FB2, u"Not all items could be removed from the collection."},
        {4019, 0x80040FB3, u"Bad value for cache bounds"},
        {4020, 0x80040FB4, u"The file must be closed to change access mode."},
    };
    // The range 4000 to 4020 needs 21 rows, so moving either bound without changing the table
    // fails here.
    ASSERT_EQ(std::size(cases), kLastPelmoError - kFirstPelmoError + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(static_cast<std::uint32_t>(PelmoErrorResult(c.id)), c.hr);
        // Must stop the test on null, because the next line builds a string from this pointer.
        ASSERT_NE(LoadPelmoString(c.id), nullptr);
        EXPECT_EQ(std::u16string(LoadPelmoString(c.id)), std::u16string(c.text));
    }
    // The lookup is not confined to the error range: 4021 has no text and gives null, while 4147
    // has one.
    EXPECT_EQ(LoadPelmoString(4021), nullptr);
    EXPECT_EQ(std::u16string(LoadPelmoString(4147)), u"Kwt CONFIGURATIONS");
}

TEST(PelmoErrors, InternalErrorKeepsOnlyTheBareFileName)
{
    // Backslash, slash and drive colon each end the path part; a name without any of them is kept
    // whole.
    const char* names[] = {"C:\\src\\pelmo\\Project.cpp", "src/pelmo/Project.cpp", "C:Project.cpp",
                           "Project.cpp"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FormatInternalError(name, 312),
                  u"Internal exception error in file Project.cpp at line 312 ");
    }
    // The last separator ends the name, so the file part is empty and two spaces meet in the text.
    // A negative line number is printed as it is.
    EXPECT_EQ(FormatInternalError("a/b\\", -4), u"Internal exception error in file  at line -4 ");
}

} // namespace
