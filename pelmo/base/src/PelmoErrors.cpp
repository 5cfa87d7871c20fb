/*
 * Looks up message and caption texts by numeric id and builds the text for internal errors.
 * Lookups search the built-in table first and then a map that is filled through
 * PelmoStringRegistration objects. FormatInternalError takes its pattern from the same lookup.
 */
#include "pelmo/PelmoErrors.h"

#include <cstring>
#include <map>
#include <string_view>

namespace {

struct StringEntry
{
    UINT id;
    const char16_t* text;
};

// Texts as users have always seen them, quirks included.
constexpr StringEntry kStrings[] = {
    {105, u"SPEAKERS"},
    {112, u"SPEAKER MEASURE WIZARD RESULTS"},
    {113, u"MANUFACTURERS"},
    {119, u"ROOM MEASUREMENTS"},
    {124, u"MICROPHONES"},
    {129, u"CALIBRATION TEMPLATES"},
    {4000, u"An item with that name already exists in the collection"},
    {4001, u"Cannot remove item.  Remove all items from child collection(s) first"},
    {4002, u"The array size does not match the number of output channels"},
    {4003, u"The array has more than 2 dimensions"},
    {4004, u"The parameter was not an array of variants"},
    {4005, u"There is no current file open to save to. Use \"SaveAs' instead."},
    {4006, u"The parameter was not an array of floats"},
    {4007, u"The Array contains a data type this program does not accept"},
    {4008, u"Cannot remove item. It is referenced by an item in a different collection"},
    {4009, u"Released higher level containers have orphaned object."},
    {4010, u"The requested object does not exist."},
    {4011, u"The object could not be located."},
    {4012, u"Internal object map is null"},
    {4013, u"The new object has been modified before loading from the storage file"},
    {4014, u"The file format is not recognized"},
    {4015, u"The object is located in a different project file.\nUse copy/paste to transfer data "
           u"between projects."},
    {4016, u"The parameter is derived from a different parent."},
    {4017, u"Internal exception error in file %hs at line %d "},
    {4018, u"Not all items could be removed from the collection."},
    {4019, u"Bad value for cache bounds"},
    {4020, u"The file must be closed to change access mode."},
    {4147, u"Kwt CONFIGURATIONS"},
    {4289, u"Data"},
};

// Filled by static initialisers only, so reading it needs no lock.
std::map<UINT, const char16_t*>& RegisteredStrings()
{
    // A local static is made on first use, so registrations in other source files work whatever
    // order static initialisers run in.
    static std::map<UINT, const char16_t*> strings;
    return strings;
}

} // namespace

// Returns a pointer to the stored text, which the caller must not free, or null for an unknown id.
const char16_t* LoadPelmoString(UINT id) noexcept
{
    for (const StringEntry& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    const auto& registered = RegisteredStrings();
    const auto found = registered.find(id);
    return found == registered.end() ? nullptr : found->second;
}

// An id that already has a text, built in or registered, is left as it is. Only the pointer is
// kept, so the text must live as long as lookups can return it.
PelmoStringRegistration::PelmoStringRegistration(std::initializer_list<PelmoStringEntry> entries)
{
    for (const PelmoStringEntry& entry : entries)
        if (!LoadPelmoString(entry.id))
            RegisteredStrings().emplace(entry.id, entry.text);
}

std::u16string FormatInternalError(const char* fileName, int line)
{
    const std::u16string_view pattern = LoadPelmoString(IDS_E_INTERNAL);
    std::string_view name = fileName ? fileName : "";
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);

    std::u16string text;
    // 12 leaves room for the longest int, which takes 11 characters with its sign.
    text.reserve(pattern.size() + name.size() + 12);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The cast through unsigned char below keeps byte 0xE9 as U+00E9; where char is signed, a
        // direct cast would give U+FFE9.
        if (pattern.compare(i, 3, u"%hs") == 0) {
            // Narrow file names are taken byte by byte, as a narrow "%hs" argument would be.
            for (char c : name)
                text += static_cast<char16_t>(static_cast<unsigned char>(c));
            // The loop's own increment skips the third character.
            i += 2;
        } else if (pattern.compare(i, 2, u"%d") == 0) {
            for (char c : std::to_string(line))
                text += static_cast<char16_t>(c);
            i += 1;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
