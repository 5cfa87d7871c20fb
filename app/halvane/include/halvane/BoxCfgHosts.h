#pragma once

// What the configuration documents and their worker get from the program: the device link, the
// device descriptions, the I/O manager's state and copies, and the warnings with their
// "do not show again" flags. Until the control panel has its bar, its state answers "not
// connected".
#include "device/BoxCfgDocModel.h"
#include "device/BoxCfgServices.h"

class CVeskelApp;

class CBoxCfgProgramHost final : public IBoxCfgHost, public IBoxCfgDocHost, public IBoxCfgLink
{
public:
    explicit CBoxCfgProgramHost(CVeskelApp& app) : m_app(app) {}

    // IBoxCfgHost (the worker).
    CBoxInfo GetBoxInfo(float firmwareTarget) override;
    CBoxInfo GetCachedBoxInfo() override;
    BoxCfgIoState GetIoState() override;
    IBoxCfgOwner* GetControlPanel() override { return nullptr; }
    void RefreshControlPanel() override {}

    // IBoxCfgDocHost (the documents).
    bool IsLinkConnected() override;
    bool IsSafeMode() override;
    bool IsFilteringOn() override;
    bool IsIOReady() override;
    bool IsPartnerEdition() override { return true; }
    bool GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>& block) override;
    int ShowWarning(UINT id, const std::string& text, UINT style) override;

    // IBoxCfgLink (the worker): the application's link, whichever it is at the time, through
    // the worker's own wrapper.
    int IsLinkOK() override;
    RespCode GetStatus(int* status) override;
    RespCode FilterEnable(int a, int b) override;
    RespCode WriteProg(int words, int type, int* data) override;
    RespCode ReadProg(int words, int type, int* data) override;
    int WaitXmodem() override;
    int UserCancelXmodem() override;
    int GetXmodemResult() override;
    RespCode WriteEQ(int channel, int point, _PARAMETRICDATAV1* data) override;
    RespCode SaveToFlash(int type) override;
    RespCode LoadFromFlash(int type) override;

private:
    CVeskelApp& m_app;
};
