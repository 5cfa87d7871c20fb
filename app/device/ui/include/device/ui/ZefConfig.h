#pragma once

// "Zef Configuration": the partner amplifier's tweaks of the sixteen profiles of a configuration,
// a thin view over its logic (device/ZefConfigModel.h). The per-output rows only show values.
#include "device/ZefConfigModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <array>

class NumSpinBox;

class CZefConfig : public QDialog
{
public:
    // All record fields start at 0 and empty.
    explicit CZefConfig(QWidget* parent = nullptr);

    // The document fills it before exec() and reads it after QDialog::Accepted.
    ZvATweaks& Tweaks() { return m_model.m_tweaks; }
    CZefConfigModel& Model() { return m_model; }

    void OnInitDialog();
    void accept() override;

    QComboBox* Channel() const { return m_pChannel; }
    QComboBox* Fir() const { return m_pFir; }
    QComboBox* IirLeft() const { return m_pLeft; }
    QComboBox* IirRight() const { return m_pRight; }
    NumSpinBox* Level(int row) const { return m_levels[static_cast<std::size_t>(row)]; }
    NumSpinBox* Delay(int row) const { return m_delays[static_cast<std::size_t>(row)]; }
    QCheckBox* Invert(int row) const { return m_inverts[static_cast<std::size_t>(row)]; }
    QCheckBox* Mute(int row) const { return m_mutes[static_cast<std::size_t>(row)]; }
    QPlainTextEdit* CustomText() const { return m_pText; }
    QSpinBox* UserParametric() const { return m_pPoints; }
    QCheckBox* LockEQ() const { return m_pLock; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The logic's view into the controls, and the editable controls back.
    void LoadControls();
    void StoreControls();
    void OnChannelSelChange(int index);

    CZefConfigModel m_model;
    bool m_bInitialised = false;
    QComboBox* m_pChannel = nullptr;
    QComboBox* m_pFir = nullptr;
    QComboBox* m_pLeft = nullptr;
    QComboBox* m_pRight = nullptr;
    std::array<NumSpinBox*, kZefRows> m_levels{};
    std::array<NumSpinBox*, kZefRows> m_delays{};
    std::array<QCheckBox*, kZefRows> m_inverts{};
    std::array<QCheckBox*, kZefRows> m_mutes{};
    QPlainTextEdit* m_pText = nullptr;
    QSpinBox* m_pPoints = nullptr;
    QCheckBox* m_pLock = nullptr;
};
