#pragma once

// The wizard sheet's rules without its window: the sheet, not the pages, moves between pages;
// a page may rename the sheet's buttons while it is active and gets them back on leaving; and
// the buttons a page enables.
#include <array>
#include <optional>
#include <string>

inline constexpr char kNextCaption[] = "&Next >";
inline constexpr char kBackCaption[] = "< &Back";
inline constexpr char kFinishCaption[] = "Finish";
inline constexpr char kCancelCaption[] = "Cancel";

// The buttons a page enables.
inline constexpr unsigned PSWIZB_BACK = 1;
inline constexpr unsigned PSWIZB_NEXT = 2;
inline constexpr unsigned PSWIZB_FINISH = 4;

class CWizardNavigation
{
public:
    // The page after (before) `index`, -1 meaning the active one; nothing past either end.
    static std::optional<int> NextPage(int index, int active, int count);
    static std::optional<int> PrevPage(int index, int active, int count);
};

// The captions of Back, Next and Cancel saved when a page becomes active.
class CButtonCaptions
{
public:
    enum Button { Back = 0, Next = 1, Cancel = 2 };
    void Save(Button button, const std::string& caption) { m_captions[button] = caption; }
    const std::optional<std::string>& Saved(Button button) const { return m_captions[button]; }
    void Clear() { m_captions = {}; }

private:
    std::array<std::optional<std::string>, 3> m_captions;
};

// The warning page's buttons: the first page Next alone, the last Finish alone, else both moves.
unsigned WarningPageButtons(bool firstPage, bool lastPage);
