#pragma once
#include "log/base.h"
#include "log/downloadrecord.h"

namespace Log
{

/// The download log ("download"): created by the responsive-document worker and appended to on its thread.
class Downloads : public Base<DownloadRecord>
{
public:
    using Base::Base;
    ~Downloads() override { stop(); }

    /// `time`: the worker loop's time as the download starts.
    void append(const std::string &url, double time) { push(DownloadRecord(url, time)); }
};

} // namespace Log
