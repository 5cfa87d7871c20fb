#pragma once

// What a progress display reads from any worker through the base: the worker's own stage, its
// text, the number of stages and the percent of the current one.
#include "shell/Thread.h"

#include <string>

struct WorkerProgressReading
{
    int stage = 0;
    int stageCount = 0;
    int percent = 0;
    std::string text;
};

class CWorkerProgressReader
{
public:
    // The worker must outlive the reader.
    explicit CWorkerProgressReader(CThread& worker) : m_worker(worker) {}

    WorkerProgressReading Read() const;

private:
    CThread& m_worker;
};
