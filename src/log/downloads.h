#pragma once
#include "log/base.h"
#include "log/downloadrecord.h"

#include <type_traits>
#include <utility>

namespace Log
{

/// The download log ("download"): created by the responsive-document worker and appended to on its thread.
class Downloads final : public Base<DownloadRecord>
{
public:
    template <typename... Arguments>
    requires std::is_constructible_v<Base, Arguments...>
    explicit Downloads(Arguments &&...arguments) : Base(std::forward<Arguments>(arguments)...) { start(); }
    ~Downloads() override { stop(); }

    /// `time`: the worker loop's time as the download starts.
    void append(const std::string &url, double time) { push(DownloadRecord(url, time)); }
};

} // namespace Log
