/*
 * Picks the neighbouring page of a wizard and the buttons a warning page offers. An index of -1
 * stands for the active page, and an empty result means there is nowhere to go.
 */
#include "widgets/WizardModel.h"

std::optional<int> CWizardNavigation::NextPage(int index, int active, int count)
{
    const int from = index == -1 ? active : index;
    // With 3 pages, page 1 leads to 2 and page 2 leads nowhere.
    if (from < 0 || from + 1 >= count)
        return std::nullopt;
    return from + 1;
}

std::optional<int> CWizardNavigation::PrevPage(int index, int active, int count)
{
    const int from = index == -1 ? active : index;
    if (from <= 0 || from >= count)
        return std::nullopt;
    return from - 1;
}

unsigned WarningPageButtons(bool firstPage, bool lastPage)
{
    // Tested first, so a lone page gets Next, not Finish.
    if (firstPage)
        return PSWIZB_NEXT;
    if (lastPage)
        return PSWIZB_FINISH;
    return PSWIZB_BACK | PSWIZB_NEXT;
}
