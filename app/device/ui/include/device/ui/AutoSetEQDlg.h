#pragma once

// The autoset options dialog, "Autoset EQ Options": the frequency range, the number of bands,
// the largest boost and cut, the EQ style and whether only the common response is equalised. A
// thin window over CAutoSetEQModel; OK keeps it open while a value is out of range.
#include "device/ControlPanelModel.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;

inline constexpr unsigned IDD_AUTOSET_EQ = 25;
inline constexpr char kAutoSetEQTitle[] = "Autoset EQ Options";

class CAutoSetEQDlg final : public QDialog
{
public:
    explicit CAutoSetEQDlg(const AutoSetEQOptions& remembered, QWidget* parent = nullptr);

    // The dialog run modally; on OK `options` holds what was accepted.
    static bool Ask(AutoSetEQOptions& options, QWidget* parent);

    const AutoSetEQOptions& Options() const { return m_model.Options(); }
    QLineEdit* Edit(CAutoSetEQModel::Field field) const
    {
        return m_edits[static_cast<std::size_t>(field)];
    }
    QRadioButton* GraphicButton() const { return m_graphic; }
    QCheckBox* CommonBox() const { return m_common; }

    void accept() override;

private:
    CAutoSetEQModel m_model;
    std::array<QLineEdit*, CAutoSetEQModel::kFields> m_edits{};
    QRadioButton* m_parametric = nullptr;
    QRadioButton* m_graphic = nullptr;
    QCheckBox* m_common = nullptr;
};
