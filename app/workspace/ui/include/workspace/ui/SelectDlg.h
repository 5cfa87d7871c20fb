#pragma once

// "Make Your Selection": a flat list of data-model items with check boxes; OK takes the tick
// marks back into the model.
#include "workspace/SelectDlgModel.h"

#include <QDialog>

class QTreeWidget;

class CSelectDlg : public QDialog
{
public:
    explicit CSelectDlg(QWidget* parent = nullptr);

    CSelectDlgModel& Model() { return m_model; }
    void AddItem(IUnknown* item, bool ticked) { m_model.AddItem(item, ticked); }
    com::ComPtr<IUnknown> GetItem(int n) const { return m_model.GetItem(n); }
    com::ComPtr<IUnknown> GetCheckedItem(int n) const { return m_model.GetCheckedItem(n); }
    void SetTitle(const std::string& caption) { m_model.SetTitle(caption); }

    // Fills the list (a data-model error is reported and ends the filling).
    void OnInitDialog();
    QTreeWidget* List() const { return m_pTree; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CSelectDlgModel m_model;
    QTreeWidget* m_pTree;
    bool m_bInitialised = false;
};
