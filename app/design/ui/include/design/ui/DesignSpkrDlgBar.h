#pragma once

// The speaker design's step bar across the top of its frame: one small panel per step (the
// measurement window, the smoothing, the crossover, the limits and one results panel per
// correction group), each with its explanation, its controls and Back, Next and Finish. The
// steps and their rules are DesignStepBarModel's; the commands a panel does not handle itself
// go to the frame and reach the speaker design.
#include "design/DesignStepBarModel.h"

#include "mfc/command/CommandTarget.h"

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class CDesign;
class CDesignFrame;
class CDesignSpkr;
class CDesignSpkrDlgBarHld;
class QBoxLayout;
class QLabel;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

// The crossover choices; each item's data is its `PQXover` value.
class CDesignCrossoverCombo : public QComboBox
{
public:
    explicit CDesignCrossoverCombo(QWidget* parent = nullptr) : QComboBox(parent) {}
    void Fill(LONG selectedType);
    LONG GetSelectedType() const;
    // The position selected, -1 (nothing selected) when the type is not offered.
    int SelectType(LONG type);
};

class CDesignSpkrDlgBarBase : public QWidget, public CommandTarget
{
public:
    CDesignSpkrDlgBarBase(CDesignSpkrDlgBarHld& bar, const char* text, QWidget* parent);

    virtual void UpdateFromDesign() {}
    virtual void OnUpdateNext(CommandUpdate& update);
    virtual void OnUpdateFinish(CommandUpdate& update);

    // Its own handlers first, then the frame's.
    bool RunCommand(unsigned id) override;
    // Every control that has an id, updated against the frame.
    virtual void UpdateControls();

    QToolButton* Button(unsigned id) const;
    QWidget* Control(unsigned id) const;

protected:
    // Where a step puts its controls, between the explanation and the buttons.
    QBoxLayout* Body() const { return m_pBody; }
    // A control that runs and updates through the command routing.
    void AddControl(unsigned id, QWidget* control);
    QToolButton* MakeImageButton(unsigned id, const QString& tip, int icon);
    CDesignSpkrDlgBarHld& Bar() const { return m_bar; }
    CDesignSpkr& Design() const;

private:
    CDesignSpkrDlgBarHld& m_bar;
    QBoxLayout* m_pBody = nullptr;
    std::vector<std::pair<unsigned, QWidget*>> m_controls;
};

// The measurement window; edited on its chart.
class CDesignSpkrDlgBarAn : public CDesignSpkrDlgBarBase
{
public:
    CDesignSpkrDlgBarAn(CDesignSpkrDlgBarHld& bar, QWidget* parent);
};

class CDesignSpkrDlgBarSmth : public CDesignSpkrDlgBarBase
{
public:
    CDesignSpkrDlgBarSmth(CDesignSpkrDlgBarHld& bar, QWidget* parent);
    void UpdateFromDesign() override;
    QSlider* Slider() const { return m_pSlider; }
    QLabel* Percent() const { return m_pPercent; }
    // The drag's end: the design's smoothing from the slider.
    void OnSliderReleased();

private:
    QSlider* m_pSlider = nullptr;
    QLabel* m_pPercent = nullptr;
};

class CDesignSpkrDlgBarXo : public CDesignSpkrDlgBarBase
{
public:
    CDesignSpkrDlgBarXo(CDesignSpkrDlgBarHld& bar, QWidget* parent);
    void UpdateFromDesign() override;
    void UpdateControls() override;
    CDesignCrossoverCombo* Combo() const { return m_pCombo; }
    QLabel* Readout(unsigned id) const;

private:
    CDesignCrossoverCombo* m_pCombo = nullptr;
    std::vector<QWidget*> m_lowerRow;
};

class CDesignSpkrDlgBarLmt : public CDesignSpkrDlgBarBase
{
public:
    CDesignSpkrDlgBarLmt(CDesignSpkrDlgBarHld& bar, QWidget* parent);
};

// The results of correction group n (1-based).
class CDesignSpkrDlgBarCor : public CDesignSpkrDlgBarBase
{
public:
    CDesignSpkrDlgBarCor(CDesignSpkrDlgBarHld& bar, int group, QWidget* parent);
    void UpdateFromDesign() override;
    int GetGroup() const { return m_nGroup; }
    QTreeWidget* Parameters() const { return m_pParameters; }
    QTreeWidget* Results() const { return m_pResults; }
    bool IsWideLayout() const { return m_bWide; }

    void OnVerifyResults();
    void OnConfigureTavo();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLayout();

    int m_nGroup;
    QTreeWidget* m_pParameters = nullptr;
    QTreeWidget* m_pResults = nullptr;
    QBoxLayout* m_pLists = nullptr;
    bool m_bWide = false;
};

class CDesignSpkrDlgBarHld : public QWidget, public CommandTarget
{
public:
    // `parent` is the design's frame, which the bar asks to show a step's chart.
    CDesignSpkrDlgBarHld(CDesignSpkr& design, QWidget* parent);
    ~CDesignSpkrDlgBarHld() override;

    // The factory a speaker design gives its frame.
    static QWidget* Make(CDesign& design, QWidget* parent);

    // The correction-group steps made again from the design's groups; every step then reads
    // the design and the current one shows.
    void OnDesignAttached();
    // With go false: whether there is a next (previous) step. With go true it becomes
    // current and the frame shows its chart.
    bool NextStep(bool go);
    bool PrevStep(bool go);
    // The step the design's worker level asks for; the tabs stay as they are.
    void ShowStep(int step);
    int GetCurrentStep() const { return m_model.GetCurrentStep(); }
    const DesignStepBarModel& Model() const { return m_model; }
    CDesignSpkrDlgBarBase* StepDialog(int step) const;
    CDesignSpkrDlgBarBase* CurrentDialog() const { return StepDialog(GetCurrentStep()); }

    // The current step's controls against the frame; also run on a short timer.
    void UpdateControls();
    // The frame's routing, for the commands a step leaves.
    bool RunFrameCommand(unsigned id);
    bool UpdateFrameCommand(CommandUpdate& update);

    CDesignSpkr& GetDesign() const { return m_design; }

protected:
    bool event(QEvent* event) override;

private:
    void OnInitialUpdate();
    void Go(int step, bool activateTab);
    void ShowCurrent();

    CDesignSpkr& m_design;
    QPointer<CDesignFrame> m_pFrame;
    DesignStepBarModel m_model;
    QStackedWidget* m_pStack = nullptr;
    QTimer* m_pIdle = nullptr;
    std::vector<std::pair<int, CDesignSpkrDlgBarBase*>> m_steps;
    bool m_bCreated = false;
};
