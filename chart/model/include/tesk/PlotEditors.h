#pragma once

// The plots' edit dialogs are windows, so the chart model reaches them only through these hooks,
// which the chart's window library (Tesk) sets when it loads. Each editor shows the values it is
// given and, when the user accepts, returns IDOK with the accepted values in their place. Without
// an editor an edit is cancelled.
#include <functional>

struct CEqEditData;
struct CLimitEditData;
struct CXoverDialogData;

struct CPlotEditors
{
    std::function<int(CLimitEditData&)> m_editLimit;
    std::function<int(CEqEditData&)> m_editEq;
    std::function<int(CXoverDialogData&)> m_editXover;
};

// The process's one set of editors (GUI thread only).
CPlotEditors& GetPlotEditors();
