#pragma once

// The room design's control bar (smoothing level, parametric equaliser, the two correction
// requests) and the progress dialog a request opens, which polls the room worker and cancels it.
#include "design/DesignRoomRules.h"
#include "design/RoomProgress.h"

#include "common/InstancePtr.h"
#include "widgets/ui/ProgressDialog.h"

#include <QWidget>

#include <functional>
#include <memory>

class CDesignRoom;
class CDesignRoomProcess;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class CDesignRoomDlgBar : public QWidget
{
public:
    CDesignRoomDlgBar(CDesignRoom& design, QWidget* parent = nullptr);

    // The controls from the design: parametric style and level.
    void OnInitialUpdate();
    // The buttons' enabling from the design's update handlers.
    void UpdateCommands();
    void OnCalculate();
    void OnPresetEqualizer();
    void OnParametric();

    QSlider* Slider() const { return m_pSlider; }
    QLabel* LevelText() const { return m_pLevelText; }
    QCheckBox* ParametricBox() const { return m_pParametric; }
    QPushButton* CalculateButton() const { return m_pCalculate; }
    QPushButton* PresetButton() const { return m_pPreset; }
    QComboBox* MethodBox() const { return m_pMethod; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnScroll(bool endOfMove);
    // At a place of the template; `fit` widens the control to its text.
    void Place(QWidget* control, int x, int y, int width, int height, bool fit = false);

    CDesignRoom& m_design;
    room_rules::CRoomLevelModel m_level;
    QWidget* m_pChart = nullptr;
    QLabel* m_pLevelText = nullptr;
    QSlider* m_pSlider = nullptr;
    QCheckBox* m_pParametric = nullptr;
    QPushButton* m_pCalculate = nullptr;
    QPushButton* m_pPreset = nullptr;
    QComboBox* m_pMethod = nullptr;
    QTimer* m_pIdle = nullptr;
    bool m_bFilling = false;
};

class CDesignRoomProgressDlg : public CProgressDlg
{
public:
    // Holds one reference to the worker; deletes itself once closed.
    explicit CDesignRoomProgressDlg(
        CDesignRoomProcess* worker,
        CRoomProgressModel::Clock clock = CRoomProgressModel::SteadyClock);
    ~CDesignRoomProgressDlg() override;

    // The one room progress dialog, null when none is open.
    static CDesignRoomProgressDlg* Current();
    // The application's busy indicator, which the program gives (on while a dialog is open).
    static void SetBusyIndicator(std::function<void(bool on)> indicator);

    // One timer tick's work: the due ticks of the model, then the controls.
    void OnTimer();
    CRoomProgressModel& Model() { return m_model; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPushButton* OkButton() const { return m_pOk; }

    // Closes the window; it deletes itself afterwards.
    void Destroy();
    // Cancel (also Escape): the worker is asked to stop, the window goes once it has.
    void reject() override;

private:
    void ShowModel();

    TInstancePtr<CDesignRoomProcess> m_worker;
    CRoomProgressModel m_model;
    QTimer* m_pTimer = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pOk = nullptr;
    bool m_bClosing = false;
};
