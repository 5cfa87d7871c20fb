// The crossover panel's text fields. Kept apart from the data-model code: the dialog exchange and
// the message boxes each declare the dialog answers.
#include "device/BoxCfgPropXover.h"

#include "tesk/DialogExchange.h"
#include "tesk/TextConversion.h"

void CBoxCfgPropXoverModel::LoadControls()
{
    for (int r = 0; r < RowCount(); ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        CDialogExchange exchange(false);
        DDX_Frequency(&exchange, kFrequencyIds[r], row.frequency);
        row.frequencyText = exchange.m_texts[kFrequencyIds[r]].str();
        // The upper crossover takes the first slope at or above the stored one.
        if (r == 0)
            row.slopes.SelectValue(row.slope);
        else
            row.slopes.SelectAtLeast(row.slope);
    }
}

void CBoxCfgPropXoverModel::ReadControls()
{
    for (int r = 0; r < RowCount(); ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        row.frequency = FrequencyStrToFloat(CString(row.frequencyText.c_str()));
        row.slope = row.slopes.GetValue();
    }
}
