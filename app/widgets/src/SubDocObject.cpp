#include "halvane/ui/SubDocObject.h"

#include "halvane/ui/TavoChartView.h"
#include "halvane/ui/TavoFrame.h"
#include "halvane/ui/TavoLegendView.h"

#include <QPointer>

#include <vector>

CSubDocObject::~CSubDocObject()
{
    if (m_pFrame != nullptr)
        m_pFrame->SetSubDoc(nullptr);
}

void CSubDocObject::CloseFrame()
{
    if (m_pFrame == nullptr)
        return;
    m_pFrame->ReadSplitterLayout(&m_layout);
    m_pFrame = nullptr;
}

bool CSubDocObject::GetSplitterLayout(SPLITTER_LAYOUT* out) const
{
    *out = m_layout;
    return m_layout.bValid != 0;
}

void CSubDocObject::BroadcastHint(std::uintptr_t hint, const void* object, const QWidget* sender)
{
    if (m_pFrame == nullptr)
        return;
    // A view may go while an earlier one handles the hint.
    std::vector<QPointer<QWidget>> views;
    for (CChartView* view : m_pFrame->ChartViews())
        views.emplace_back(view);
    for (QWidget* legend : m_pFrame->Legends())
        views.emplace_back(legend);
    for (const QPointer<QWidget>& view : views) {
        if (view == nullptr || view == sender)
            continue;
        if (auto* chart = dynamic_cast<CChartView*>(view.data()))
            chart->OnUpdate(const_cast<QWidget*>(sender), hint, object);
        else if (auto* legend = dynamic_cast<CTavoLegendView*>(view.data()))
            legend->OnUpdate(hint, object);
    }
}

void CSubDocObject::UpdateAllViews(int hint, void* object)
{
    BroadcastHint(static_cast<std::uintptr_t>(hint), object);
}

void CSubDocObject::UpdateOtherViews(int hint)
{
    BroadcastHint(static_cast<std::uintptr_t>(hint), this);
}
