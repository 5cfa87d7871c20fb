#pragma once

// What the measurement passes and the data-model combo boxes read of the program: the
// measurement length, log folder and link from the application, and the settings profile
// ("MoreMeasureSignals", "MeasureLen" of section "Application"). Installed once the
// application exists, removed before it goes.
#include <memory>

class ApplicationProfile;
class CVeskelApp;
class IMeasureServices;

// The application's own measurement services; the application must outlive them.
std::shared_ptr<IMeasureServices> MakeProgramMeasureServices(CVeskelApp& app);

void InstallProgramServices(CVeskelApp& app, const ApplicationProfile& profile);
void RemoveProgramServices();
