#pragma once

// The room measurement wizard's sheet: eleven pages over the room sheet's model (project, new or
// existing, viewer choice, warning, parameters, channels, position, level, measuring, acceptance
// and the last page with More), Back along the model's flow, and the open wizard's entry points.
// Modeless, one at a time.
#include "measure/RoomWizModel.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizRes.h"

#include "workspace/ui/PelmCombo.h"
#include "workspace/ui/WizardOldNew.h"

#include <QTimer>

#include <array>
#include <functional>

class CBoxCfgDocModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTreeWidget;
class CStepLamps;

inline constexpr char kRoomWizWelcome[] =
    "Welcome to the room measurement wizard.  This wizard will guide you through the process of "
    "measuring your room response, or loading existing measurements you may have done earlier.";
inline constexpr char kRoomWizProjectPrompt[] =
    "The room measurements must be linked to a project.  Please select the project where you "
    "wish to store the results.";

class CRoomWiz : public CViewerWizShtBase, public CRoomWizModel
{
public:
    CRoomWiz(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, int* concurrent, CPoint* position,
             QWidget* parent = nullptr);
    // The remembered concurrent flag (may be null).
    int* m_pConcurrentSetting = nullptr;
    ~CRoomWiz() override;
    CRoomWiz(const CRoomWiz&) = delete;
    CRoomWiz& operator=(const CRoomWiz&) = delete;

    void AddPages();
    std::optional<int> NextTarget(int active) const override;
    // The chosen items decide whether the viewer choice comes next.
    void OnItemsChosen() override { m_bHasViewerItems = ChosenCount() > 0; }
    void GoBack();
    // Jumps to `page` (the last page's More goes back to the position page).
    void GoTo(int page);
    void CancelWizard() override;
    void OnCancelWizard() override { CancelWizard(); }
    // Ends the run: the model's clean-up, then the sheet.
    void EndRoomWizard(int code);

    static CRoomWiz* OpenSheet();
};

// The new-or-existing page: measure a new room, or load earlier room measurements of the
// project into a viewer.
class CRoomWizOldNew : public CWizardOldNew
{
public:
    explicit CRoomWizOldNew(CRoomWiz& sheet);
    void OnSetActive() override;

private:
    CRoomWiz& m_sheet;
};

// The parameters page.
class CRoomWizParams : public CWizardPage
{
public:
    explicit CRoomWizParams(CRoomWiz& sheet);
    void OnSetActive() override;
    bool validatePage() override;
    bool isComplete() const override;
    QComboBox* RoomCombo() const { return m_pRoom; }
    QCheckBox* Box96k() const { return m_p96k; }
    QCheckBox* SkipLevel() const { return m_pSkip; }
    QComboBox* SignalCombo() const { return m_pSource; }
    QRadioButton* Profile(int n) const { return m_pProfiles[static_cast<std::size_t>(n)]; }

private:
    // The signals the device can play at the chosen rate; keeps the index when it still fits.
    void FillSignals();
    CRoomWiz& m_sheet;
    CPelmCombo m_signals{0, CPelmCombo::Style::DropDownList};
    QComboBox* m_pSource = nullptr;
    QComboBox* m_pRoom = nullptr;
    QComboBox* m_pAverages = nullptr;
    QCheckBox* m_p96k = nullptr;
    QCheckBox* m_pPara = nullptr;
    QCheckBox* m_pConcurrent = nullptr;
    QCheckBox* m_pSkip = nullptr;
    std::array<QRadioButton*, 4> m_pProfiles{};
    std::vector<com::ComPtr<IRoomEQ>> m_rooms;
};

// The channel page.
class CRoomWizSelect : public CWizardPage
{
public:
    explicit CRoomWizSelect(CRoomWiz& sheet);
    void OnSetActive() override;
    bool validatePage() override;
    QTreeWidget* Tree() const { return m_pTree; }

private:
    std::vector<std::pair<int, bool>> Ticks() const;
    CRoomWiz& m_sheet;
    QTreeWidget* m_pTree = nullptr;
};

// The position page.
class CRoomWizMap : public CWizardPage
{
public:
    explicit CRoomWizMap(CRoomWiz& sheet);
    void OnSetActive() override;
    bool validatePage() override;
    QLineEdit* Name() const { return m_pName; }
    QTreeWidget* Tree() const { return m_pTree; }

private:
    CRoomWiz& m_sheet;
    QTreeWidget* m_pTree = nullptr;
    QLineEdit* m_pName = nullptr;
};

// The measuring page.
class CRoomWizMeasure : public CWizardPage
{
public:
    explicit CRoomWizMeasure(CRoomWiz& sheet);
    void OnSetActive() override;
    void OnKillActive() override;
    bool isComplete() const override { return m_model.NextEnabled(); }
    const CRoomWizMeasModel& Model() const { return m_model; }

private:
    void Tick();
    CRoomWiz& m_sheet;
    CRoomWizMeasModel m_model;
    CStepLamps* m_pLamps = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTimer m_timer;
};

// The level page: the speaker wizard's, over the room's level model.
class CRoomWizManualLev : public CSpkrMeasureWizLev
{
public:
    explicit CRoomWizManualLev(CRoomWiz& sheet);
};

// The acceptance page: the results page's chart of what each record measured; Accept (Next)
// stores the position, Retry (Back) measures again.
class CRoomWizAccept : public CSpkrMeasureWizRes
{
public:
    explicit CRoomWizAccept(CRoomWiz& sheet);
};

// The last page: More measures another position, Finish ends the wizard.
class CRoomWizPostHint : public CWizardPage
{
public:
    explicit CRoomWizPostHint(CRoomWiz& sheet);
    void OnSetActive() override;
    QCheckBox* ViewBox() const { return m_pView; }
    // More: the position is shown when asked, then the position page comes again.
    void More();

private:
    void ShowPosition();
    CRoomWiz& m_sheet;
    QCheckBox* m_pView = nullptr;
};

// Opens the wizard; nothing when a room or speaker measurement wizard is open (that one is
// returned) or the device checks fail (null).
// `concurrent` is the remembered "MeasureAllAtOnce", which the parameters page updates.
CRoomWiz* LaunchRoomWiz(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, int* concurrent,
                        std::function<bool()> checkRoomSupport, CPoint* position, QWidget* parent);
bool RoomWizCanLaunch();
bool IsRoomWizOpen();
// No partner room wizard exists in this program.
inline bool IsZefRoomWizOpen()
{
    return false;
}
// Ends the open wizard with Cancel; false when none is open.
bool CancelRoomWiz();
