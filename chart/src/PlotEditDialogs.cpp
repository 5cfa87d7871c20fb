// The plots' edit dialogs, hooked into the chart model when this library loads.
#include "tesk/EqEditDlg.h"
#include "tesk/LimitEditDlg.h"
#include "tesk/PlotEditors.h"
#include "tesk/XoverDlg.h"

namespace {

template <class Dialog, class Data> int RunModal(Data& data)
{
    Dialog dlg(nullptr);
    dlg.SetData(data);
    if (dlg.exec() != QDialog::Accepted)
        return IDCANCEL;
    data = dlg.GetData();
    return IDOK;
}

[[maybe_unused]] const bool registered = [] {
    CPlotEditors& editors = GetPlotEditors();
    editors.m_editLimit = RunModal<CLimitEditDlg, CLimitEditData>;
    editors.m_editEq = RunModal<CEqEditDlg, CEqEditData>;
    editors.m_editXover = RunModal<CXoverDialog, CXoverDialogData>;
    return true;
}();

} // namespace
