#pragma once

// What the tests of the output sheet's pages share: a sheet over a real output of a new
// configuration, with a ledger of its own and a log of the sides it was asked to write.
#include "device/BoxCfgPropShtLedger.h"
#include "link/BoxInfo.h"

#include "BoxCfgTestSupport.h"
#include "CaptureSink.h"

#include <array>
#include <string>
#include <vector>

namespace page_test {

using namespace boxcfg_test;

class FakeSheet final : public IBoxCfgPropShtLedger
{
public:
    int GetConfigKind() const override { return kind; }
    int GetChannelCount() const override
    {
        return kind == PQ_TRIAMP ? 3 : kind == PQ_BIAMP ? 2 : 1;
    }
    float GetSampleRate() const override { return sampleRate; }
    float MaxFilterDelayMs(int channel) const override
    {
        return static_cast<float>(info.MaxFilterDelay(Rate(), channel)) * 1000.0f / sampleRate;
    }
    float MaxFilterLengthMs(int channel) const override
    {
        return static_cast<float>(info.MaxFilterLength(Rate(), channel)) * 1000.0f / sampleRate;
    }
    float MaxSportDelayMs() const override { return info.MaxSPORTDelayMS(Rate()); }
    int Rate() const { return static_cast<int>(sampleRate); }
    bool IsFilterActive() const override { return active; }
    IBoxCfgSpkr* GetOutput() const override { return output; }
    float GetTotalDelay(int channel) override { return other.at(channel) + limit.at(channel); }
    float GetLimitDelay(int channel) override { return limit.at(channel); }
    void SetLimitDelay(int channel, float ms) override { limit.at(channel) = ms; }
    void ClearLimitDelays() override { limit.fill(0); }
    bool SetFilterSide(int side, float frequency, float slope, int position, int method,
                       float q) override
    {
        sides.push_back({true, side, position, frequency, slope, method, q});
        return setSucceeds;
    }
    void ClearFilterSide(int side, int position) override
    {
        sides.push_back({false, side, position, 0, 0, 0, 0});
    }

    struct SideCall
    {
        bool set;
        int side, position;
        float frequency, slope;
        int method;
        float q;
    };

    int kind = PQ_TRIAMP;
    float sampleRate = 48000;
    CBoxInfo info;
    bool active = true;
    bool setSucceeds = true;
    IBoxCfgSpkr* output = nullptr;
    // Correction and crossover delay per channel, and the limit-filter ledger.
    std::array<float, 6> other{};
    std::array<float, 6> limit{};
    std::vector<SideCall> sides;
};

// A tri-amp profile's first output, with a sheet over it.
class OutputPageFixture : public BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        config = AddConfig(u"Pages");
        bank = BankOf(config.Get(), 0);
        ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
        output = OutputOf(bank.Get(), 1);
        ASSERT_TRUE(output);
        sheet.output = output.Get();
        // A device that has answered, with the filter memory of its firmware.
        sheet.info.m_bIdentified = 1;
        sheet.info.m_unCodeVersion = (2u << 28) | (0x44u << 16) | 2u;
    }

    com::ComPtr<IBoxCfg> config;
    com::ComPtr<IBoxCfgBank> bank;
    com::ComPtr<IBoxCfgSpkr> output;
    FakeSheet sheet;
    CaptureSink boxes;
};

} // namespace page_test
