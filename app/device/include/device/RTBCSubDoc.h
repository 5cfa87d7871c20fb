#pragma once

// The control panel's sub-document: the configuration it controls and, made on request, a viewer
// whose measurements lie in the configuration's equaliser chart, for autoset to fit the
// equaliser to. Items dropped or pasted go to the viewer; the firmware target and the sample
// rate come from the configuration. Commands reach the configuration, then the viewer.
#include "widgets/SubDocObject.h"

#include <functional>
#include <memory>

class CBoxCfgSubDoc;
class CTavoChartData;
class CTavoViewerSubDoc;

class CRTBCSubDoc final : public CSubDocObject
{
public:
    // The configuration the program owns elsewhere.
    explicit CRTBCSubDoc(CBoxCfgSubDoc* config);
    // The configuration it owns: deleted with the composite, after the viewer.
    explicit CRTBCSubDoc(std::unique_ptr<CBoxCfgSubDoc> config);
    ~CRTBCSubDoc() override;
    CRTBCSubDoc(const CRTBCSubDoc&) = delete;
    CRTBCSubDoc& operator=(const CRTBCSubDoc&) = delete;

    CBoxCfgSubDoc* GetConfigDoc() const { return m_pConfig; }
    CTavoViewerSubDoc* GetViewer() const { return m_pViewer.get(); }
    // The viewer over `chart`, made once; its hints go to `views`.
    CTavoViewerSubDoc* CreateViewer(CTavoChartData& chart,
                                    std::function<void(int hint, void* object)> views);

    bool CanAcceptItem(IUnknown* item) override;
    bool CanPaste() const override;
    void AcceptItem(IUnknown* item) override;
    void Paste() override;
    float GetFWTarget() const override;
    void SetFWTarget(float target) override;
    // The configuration's, else the viewer's, else 48000.
    float GetSampleRate() const override;
    // The frame is the configuration's: the composite makes none.
    bool CreateFrame(bool /*show*/) { return false; }
    // Closes both sub-documents' frames, deletes the viewer and forgets both.
    void CloseFrame() override;

    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

private:
    std::unique_ptr<CBoxCfgSubDoc> m_pOwnedConfig;
    CBoxCfgSubDoc* m_pConfig = nullptr;
    // Declared after the configuration: it goes first, as it lies in the configuration's chart.
    std::unique_ptr<CTavoViewerSubDoc> m_pViewer;
};
