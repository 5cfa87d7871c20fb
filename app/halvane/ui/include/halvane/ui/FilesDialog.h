#pragma once

// The program's open dialog for several files, on CFileDialogEx.
#include "workspace/OpenFilesPrompt.h"

#include <string>
#include <vector>

class QWidget;

// The files chosen, in the dialog's order; none when cancelled.
std::vector<std::string> RunOpenFilesDialog(QWidget* owner, const OpenFilesPrompt& prompt);
