#pragma once

// What the device windows' tests share: the one application of the test program, and where
// pictures for a reader go.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// The application goes after the last test, before the exit handlers: Qt's own globals (the
// input devices that key and mouse events make) go before a static one would.
class DeviceUiApplication : public ::testing::Environment
{
public:
    static QApplication& Get()
    {
        static int argc = 1;
        static char name[] = "halvane_device_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!Holder())
            Holder() = std::make_unique<QApplication>(argc, argv);
        return *Holder();
    }
    void TearDown() override { Holder().reset(); }

private:
    static std::unique_ptr<QApplication>& Holder()
    {
        static std::unique_ptr<QApplication>* holder = new std::unique_ptr<QApplication>;
        return *holder;
    }
};

inline ::testing::Environment* const kDeviceUiApplication =
    ::testing::AddGlobalTestEnvironment(new DeviceUiApplication);

inline QApplication& App()
{
    return DeviceUiApplication::Get();
}

// <build>/screenshots/<name>.png.
inline QString ScreenshotFile(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (name + ".png")).string());
}

// Saves the widget as <build>/screenshots/<name>.png.
inline bool SaveScreenshot(QWidget& widget, const std::string& name)
{
    App().processEvents();
    return widget.grab().save(ScreenshotFile(name));
}
