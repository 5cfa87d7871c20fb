#pragma once

// What the configuration window's tests share: the application, a program host that answers
// from fields, an MDI area, and pictures in <build>/screenshots.
#include "device/BoxCfgDocModel.h"
#include "device/BoxCfgSubDoc.h"
#include "device/ui/BoxCfgFrame.h"

#include "shell/MessageSink.h"

#include "DeviceUiTestSupport.h"

#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace boxcfg_window_test {

// A base that makes the application before the fixture's own widgets.
struct WithApplication
{
    WithApplication() { App(); }
};

class FakeDocHost final : public IBoxCfgDocHost
{
public:
    bool IsLinkConnected() override { return connected; }
    CBoxInfo GetBoxInfo(float) override { return target; }
    CBoxInfo GetCachedBoxInfo() override { return device; }
    bool IsSafeMode() override { return false; }
    bool IsFilteringOn() override { return filtering; }
    bool IsIOReady() override { return ready; }
    bool IsPartnerEdition() override { return partnerEdition; }
    bool GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>&) override { return false; }
    int ShowWarning(UINT id, const std::string&, UINT) override
    {
        warnings.push_back(id);
        return answer;
    }

    bool connected = true;
    bool filtering = true;
    bool ready = true;
    bool partnerEdition = false;
    CBoxInfo target, device;
    int answer = IDOK;
    std::vector<UINT> warnings;
};

inline void SavePicture(QWidget& widget, const std::string& name)
{
    std::filesystem::create_directories(SORVAN_SCREENSHOT_DIR);
    for (int i = 0; i < 5; ++i)
        App().processEvents();
    const std::string path = std::string(SORVAN_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
}

} // namespace boxcfg_window_test
