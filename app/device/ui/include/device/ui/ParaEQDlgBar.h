#pragma once

// The bar over the control panel's equaliser tab: the viewer bar's controls for the
// measurements laid into the equaliser chart, plus Invert (every point's gain negated) and
// Autoset (the numerical library fits the equaliser to the visible measurements). Both wait for
// the viewer's worker to be idle.
#include "device/ControlPanelModel.h"
#include "workspace/ui/TavoViewerDlgBar.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class CMklArray;

inline constexpr unsigned ID_EQ_INVERT = 7266;
inline constexpr unsigned ID_EQ_AUTOSET = 7346;
inline constexpr unsigned IDD_PARAEQ_BAR = 13151;

class CParaEQDlgBar final : public CTavoViewerDlgBar
{
public:
    // `askOptions`: the options dialog (false: Cancel); `askWarning`: warning 51485's answer.
    CParaEQDlgBar(std::function<bool(AutoSetEQOptions&)> askOptions,
                  std::function<int(UINT id, const std::string& text)> askWarning,
                  QWidget* parent = nullptr);

    void OnInvert();
    void OnAutoset();
    // The two buttons enabled as their commands are.
    void UpdateButtons();
    bool IsEQCommandEnabled() const;

    // The sample rates of the visible measurements of the viewer's chart, and their impulses
    // divided by their scales, side by side.
    static std::vector<double> VisibleRates(CTavoViewerSubDoc& viewer);
    static CMklArray VisibleImpulses(CTavoViewerSubDoc& viewer);

private:
    std::function<bool(AutoSetEQOptions&)> m_askOptions;
    std::function<int(UINT, const std::string&)> m_askWarning;
    QPushButton* m_pInvert = nullptr;
    QPushButton* m_pAutoset = nullptr;
    QTimer m_idle;
};
