#pragma once

// The bar along the top of a viewer: smoothing of the visible plots by a slider, normalisation
// and gain reset, sums of the visible plots, removal, and showing or hiding every plot. Its
// rules are the bar model's; this is the window and what the commands do to the viewer.
#include "mfc/command/CommandTarget.h"
#include "workspace/ViewerWindow.h"

#include <utility>
#include <vector>

#include <QWidget>

class CTavoViewerSubDoc;
class QLabel;
class QPushButton;
class QSlider;

inline constexpr unsigned IDC_VIEWER_SLIDER = 7327;
inline constexpr unsigned IDC_VIEWER_PERCENT = 7328;
inline constexpr unsigned ID_VIEWER_NORMALIZE = 7292;
inline constexpr unsigned ID_VIEWER_RESET = 7267;
inline constexpr unsigned ID_VIEWER_SUM_IMPULSE = 7870;
inline constexpr unsigned ID_VIEWER_SUM_AMPLITUDE = 7871;
inline constexpr unsigned ID_VIEWER_REMOVE = 7265;
inline constexpr unsigned ID_VIEWER_ALL = 7303;
inline constexpr unsigned ID_VIEWER_NONE = 7304;
inline constexpr unsigned ID_VIEWER_INVERT = 7305;

class CTavoViewerDlgBar : public QWidget, public CommandTarget, public IViewerBar
{
public:
    explicit CTavoViewerDlgBar(QWidget* parent = nullptr);
    ~CTavoViewerDlgBar() override;

    void SetViewer(CTavoViewerSubDoc* viewer) { m_pViewer = viewer; }
    CTavoViewerSubDoc* GetViewer() const { return m_pViewer; }

    // The slider, its percentage and the sum buttons from the viewer's visible plots.
    void LoadControls() override;

    // The slider's drag: the percentage follows; smoothing is asked for when it ends.
    void OnSliderMoved(int position);
    void OnSliderReleased();

    void OnNormalize();
    void OnReset();
    void OnSumImpulse();
    void OnSumAmplitude();
    void OnRemove();
    // 0 all shown, 1 none, 2 each toggled.
    void OnSelection(int how);

    QSlider* Slider() const { return m_pSlider; }
    QLabel* Percent() const { return m_pPercent; }
    QPushButton* SumImpulseButton() const { return m_pSumImpulse; }
    QPushButton* SumAmplitudeButton() const { return m_pSumAmplitude; }
    QPushButton* Button(unsigned id) const;

private:
    template <class Body> void RunCommandBody(Body&& body);
    void UpdateViews();

    CTavoViewerSubDoc* m_pViewer = nullptr;
    QPushButton* m_pNormalize = nullptr;
    QPushButton* m_pSumImpulse = nullptr;
    QPushButton* m_pSumAmplitude = nullptr;
    QLabel* m_pPercent = nullptr;
    QSlider* m_pSlider = nullptr;
    std::vector<std::pair<unsigned, QPushButton*>> m_buttons;
};
