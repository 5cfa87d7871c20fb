/*
 * Shows the speaker corrections as a tree with the current selection below it, and marks the
 * owning property page as modified when that selection changes. The constructor builds the widgets
 * and hooks the model's change callback. OnInitDialog then fills the model, gives its tree to the
 * view and picks the starting item.
 */
#include "device/ui/BoxCfgPropSCorrDlg.h"

#include "device/ui/BoxCfgPropSht.h"
#include "workspace/ui/PelmTreeCtrl.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// The page must already belong to a sheet, because SheetModel() reads through the page's sheet
// pointer.
CBoxCfgPropSCorrDlg::CBoxCfgPropSCorrDlg(CBoxCfgPropPage* page, QWidget* parent)
    : QWidget(parent), m_page(page), m_model(page->SheetModel())
{
    setObjectName(QStringLiteral("13119"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral("Please select the correction filter for this "
                                            "loudpseaker from the explorer tree below."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_tree = new CPelmTreeView(this);
    m_tree->setObjectName(QString::number(CBoxCfgPropSCorrModel::kTreeId));
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree, 1);
    auto* current = new QGroupBox(QStringLiteral("Current Selection:"), this);
    auto* form = new QFormLayout(current);
    m_speaker = new QLabel(QStringLiteral("No Speaker"), current);
    m_correction = new QLabel(QStringLiteral("No Correction"), current);
    m_speaker->setObjectName(QString::number(CBoxCfgPropSCorrModel::kSpeakerLabelId));
    m_correction->setObjectName(QString::number(CBoxCfgPropSCorrModel::kCorrectionLabelId));
    form->addRow(QStringLiteral("Loudspeaker"), m_speaker);
    form->addRow(QStringLiteral("Correction"), m_correction);
    layout->addWidget(current);
    m_model.m_onChanged = [this] {
        UpdateLabels();
        m_page->SetModified();
    };
}

// The view goes before the tree model it shows.
CBoxCfgPropSCorrDlg::~CBoxCfgPropSCorrDlg()
{
    // Left to Qt, this child view would be deleted in the QWidget destructor, after the members of
    // this class are gone.
    delete m_tree;
}

void CBoxCfgPropSCorrDlg::OnInitDialog()
{
    // Init comes first: the tree, the starting item and both labels are read from the model
    // afterwards.
    m_model.Init();
    m_tree->SetItems(&m_model.Tree());
    // Lines only where there is a tree to draw.
    m_tree->setRootIsDecorated(m_model.HasCorrections());
    if (CPelmTreeModel::Item* selected = m_model.InitialSelection())
        m_tree->setCurrentIndex(m_model.Tree().IndexOf(selected));
    UpdateLabels();
}

void CBoxCfgPropSCorrDlg::UpdateLabels()
{
    m_speaker->setText(QString::fromStdString(m_model.SpeakerLabel()));
    m_correction->setText(QString::fromStdString(m_model.CorrectionLabel()));
}
