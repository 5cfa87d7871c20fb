/*
 * Hands out the one shared CPlotEditors, created on first use.
 */
#include "tesk/PlotEditors.h"

CPlotEditors& GetPlotEditors()
{
    static CPlotEditors editors;
    return editors;
}
