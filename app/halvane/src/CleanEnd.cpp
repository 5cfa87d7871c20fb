#include "halvane/CleanEnd.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace clean_end {

namespace {

std::mutex g_mutex;
std::function<void()> g_record; // set while armed
std::atomic<bool> g_displayLost{false};
QtMessageHandler g_previousHandler = nullptr;

void WatchingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (IsDisplayLossMessage(text))
        g_displayLost = true;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, text);
}

} // namespace

void Arm(std::function<void()> record)
{
    // Registered after the statics above exist, so it runs before they go.
    static const bool registered = std::atexit(RunAtExit) == 0;
    if (!registered)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record = std::move(record);
}

void Disarm()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record = nullptr;
}

bool IsDisplayLossMessage(const QString& text)
{
    // Qt's X11 plug-in, from its event loop and from Xlib's I/O error handler.
    return text.startsWith(QLatin1String("The X11 connection broke"));
}

void WatchForDisplayLoss()
{
    static const bool installed = [] {
        g_previousHandler = qInstallMessageHandler(WatchingHandler);
        return true;
    }();
    (void)installed;
}

void RunAtExit()
{
    std::function<void()> record;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        record = std::exchange(g_record, nullptr);
    }
    if (record && g_displayLost)
        std::thread(std::move(record)).join();
}

} // namespace clean_end
