/*
 * Adapts a link wrapper to the interface the worker calls: each call is handed straight to the
 * wrapper and its answer returned unchanged, except the Xmodem result, which is picked out of the
 * link information.
 */
#pragma once

// The worker's device calls over a link wrapper attached to the application's link.
#include "device/BoxCfgServices.h"
#include "link/LinkWrap.h"

class CBoxCfgLinkWrap final : public IBoxCfgLink
{
public:
    explicit CBoxCfgLinkWrap(CLink* link) : m_wrap(link) {}
    // The body runs before the member is destroyed, so the wrapper is already given a null link
    // when its own destructor runs.
    ~CBoxCfgLinkWrap() override { m_wrap.SetLink(nullptr); }

    int IsLinkOK() override { return m_wrap.IsLinkOK(); }
    RespCode GetStatus(int* status) override { return m_wrap.GetStatus(status); }
    RespCode FilterEnable(int a, int b) override { return m_wrap.FilterEnable(a, b); }
    RespCode WriteProg(int words, int type, int* data) override
    {
        return m_wrap.WriteProg(words, type, data);
    }
    RespCode ReadProg(int words, int type, int* data) override
    {
        return m_wrap.ReadProg(words, type, data);
    }
    int WaitXmodem() override { return m_wrap.WaitXmodem(); }
    int UserCancelXmodem() override { return m_wrap.UserCancelXmodem(); }
    // Fetches the whole link information anew on each call and keeps just the Xmodem error field,
    // so nothing is cached here between transfers.
    int GetXmodemResult() override
    {
        sLinkInfo info;
        m_wrap.GetLinkInfo(info);
        return info.nXmdmError;
    }
    RespCode WriteEQ(int channel, int point, _PARAMETRICDATAV1* data) override
    {
        return m_wrap.WriteEQ(channel, point, data);
    }
    RespCode SaveToFlash(int type) override { return m_wrap.SaveToFlash(type); }
    RespCode LoadFromFlash(int type) override { return m_wrap.LoadFromFlash(type); }

private:
    CLinkWrap m_wrap;
};
