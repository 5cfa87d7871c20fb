#pragma once

// The application object behind the dialogs' logic: the warning flags and what the options
// page changes.
#include "halvane/AppServices.h"
#include "halvane/ConfigPageModel.h"
#include "halvane/VeskelApp.h"
#include "widgets/WarningModel.h"

class CAppWarningFlags final : public IWarningFlags
{
public:
    explicit CAppWarningFlags(CVeskelApp& app) : m_app(app) {}
    int GetWarningFlag(UINT messageId, int fallback) override
    {
        return m_app.GetWarningFlag(messageId, fallback);
    }
    void SetWarningFlag(UINT messageId, int value) override
    {
        m_app.SetWarningFlag(messageId, value);
    }
    bool IsFirstCopy() const override { return m_app.IsFirstCopy() != 0; }

private:
    CVeskelApp& m_app;
};

// The update hint every view gets after the units changed.
inline constexpr int kHintUnits = 285;

class CAppConfigActions : public IConfigActions
{
public:
    CAppConfigActions(CVeskelApp& app, IDataModel& dataModel, CDocumentList& documents)
        : m_app(app), m_dataModel(dataModel), m_documents(documents)
    {
    }
    bool IsReadableNameLibrary(const std::string& path) override;
    bool ChangeNameLibrary(const std::string& path) override
    {
        return m_app.ChangeNameLibrary(path) != FALSE;
    }
    void SetLinkType(int type, const std::string& port, int flow) override
    {
        // The page has stored the USB device's ids in the settings.
        m_app.Link().SetUsbDevice(m_app.Settings().m_nUsbVendorId,
                                  m_app.Settings().m_nUsbProductId);
        m_app.Link().SetLinkType(type, port, flow);
    }
    bool LinkInUse(int& type, std::string& port) override;
    DeviceSwitches ReadDeviceSwitches() override;
    void ApplyDeviceSwitches(const DeviceSwitches& switches) override;
    bool HasWarningFlags() override { return m_app.HasWarningFlags() != FALSE; }
    void ResetWarningFlags() override { m_app.ResetWarningFlags(); }
    // Every open project takes the units; then every view hears of them.
    void UnitsChanged(int units) override;

private:
    CVeskelApp& m_app;
    IDataModel& m_dataModel;
    CDocumentList& m_documents;
};
