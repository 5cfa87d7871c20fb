/*
 * Copies a worker's progress into one reading, whose text belongs to the stage read just before
 * it.
 */
#include "shell/WorkerProgress.h"

WorkerProgressReading CWorkerProgressReader::Read() const
{
    WorkerProgressReading reading;
    reading.stage = m_worker.GetStage();
    reading.stageCount = m_worker.GetStageCount();
    reading.percent = m_worker.GetProgress();
    reading.text = m_worker.GetStageText(reading.stage);
    return reading;
}
