/*
 * Gives the whole program one shared DesignWizards object, built on first use.
 */
#include "design/ui/DesignWizards.h"

DesignWizards& TheDesignWizards()
{
    static DesignWizards wizards;
    return wizards;
}
