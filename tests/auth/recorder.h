#pragma once
#include "auth/handler.h"
#include "foundation/event/loop.h"

#include <functional>
#include <string>
#include <vector>

namespace Norvander::Auth::Test
{

/// A handler that notes each verdict as "user:ok" or "user:no".
class Recorder final : public Handler
{
public:
    void onSuccess(const Operation *operation) override;
    void onFailed(const Operation *operation) override;

    std::vector<std::string> verdicts;
    /// Cancelled from inside the next callback, as an owner tearing itself down there would do.
    Operation *cancelOnVerdict = nullptr;

private:
    void note(const Operation *operation, const char *verdict);
};

/// Runs the loop until nothing keeps it alive.
void run(Event::Loop *loop);

/// Runs the loop until the condition holds or time is up, for loops that a peer keeps alive.
void runUntil(Event::Loop *loop, const std::function<bool()> &done, double seconds = 5.0);

/// Runs a shell command, failing the test on a non-zero status; returns its standard output without the last newline.
std::string shell(const std::string &command);

} // namespace Norvander::Auth::Test
