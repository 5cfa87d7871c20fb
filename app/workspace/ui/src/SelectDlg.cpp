/*
 * Lets the user tick rows in a checkable list and hands the result to m_model. The model supplies
 * the rows and the title when the dialog is first shown, the tree widget holds the ticks while it
 * is open, and accept() passes them back before the dialog closes. Cancelling passes nothing back.
 */
#include "workspace/ui/SelectDlg.h"

#include "shell/ErrorReport.h"

#include <QDialogButtonBox>
#include <QTreeWidget>
#include <QVBoxLayout>

CSelectDlg::CSelectDlg(QWidget* parent) : QDialog(parent), m_pTree(new QTreeWidget(this))
{
    setWindowTitle("Make Your Selection");
    m_pTree->setObjectName("7245");
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTree);
    layout->addWidget(buttons);
}

void CSelectDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSelectDlg::OnInitDialog()
{
    // Set before the fill, so a show event that arrives meanwhile does not start another.
    m_bInitialised = true;
    m_pTree->clear();
    HRESULT error = S_OK;
    for (const CSelectDlgModel::Row& row : m_model.Rows(&error)) {
        auto* item = new QTreeWidgetItem(m_pTree);
        item->setText(
            0, QString::fromUtf16(row.label.data(), static_cast<qsizetype>(row.label.size())));
        // The model's own index travels with the item, so accept() pairs a tick with that index
        // and not with the row's position.
        item->setData(0, Qt::UserRole, row.index);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (FAILED(error))
        ReportError(error, u"", 0);
    // An empty model title keeps the constructor's caption.
    if (!m_model.Title().empty())
        setWindowTitle(QString::fromStdString(m_model.Title()));
}

void CSelectDlg::accept()
{
    std::vector<std::pair<int, bool>> ticks;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_pTree->topLevelItem(i);
        ticks.emplace_back(item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked);
    }
    m_model.TakeTicks(ticks);
    QDialog::accept();
}
