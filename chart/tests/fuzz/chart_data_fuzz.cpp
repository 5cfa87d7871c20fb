// Reads arbitrary bytes as a chart-data archive (the plot array): the plots are loaded whole or
// refused with a framework exception; what loads stores and loads again to the same bytes, and
// every loaded plot holds exactly the collection's reference.
#include "tesk/ChartData.h"
#include "tesk/MemoryFile.h"

#include <cstdint>
#include <vector>

namespace {
std::vector<BYTE> Store(CChartData& data)
{
    CMemoryFile file;
    CArchive ar(&file, CArchive::store);
    data.Serialize(ar);
    ar.Close();
    std::vector<BYTE> bytes(static_cast<std::size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CChartData chartData;
    try {
        CArchive archive(&file, CArchive::load, 64);
        chartData.Serialize(archive);
    } catch (const CException&) {
        return 0;
    }
    for (int i = 0; i < chartData.GetPlotCount(); ++i)
        if (chartData.GetPlot(i)->GetRefCount() != 1 || chartData.GetPlot(i)->GetIndex() != i)
            __builtin_trap();
    const std::vector<BYTE> stored = Store(chartData);
    CMemFile again(stored.data(), static_cast<UINT>(stored.size()));
    CArchive archive(&again, CArchive::load, 64);
    CChartData reloaded;
    reloaded.Serialize(archive);
    if (Store(reloaded) != stored)
        __builtin_trap();
    return 0;
}
