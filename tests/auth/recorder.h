#pragma once
#include "auth/handler.h"
#include "foundation/event/loop.h"

#include <string>
#include <vector>

namespace Norvander::Auth::Test
{

/// A handler that notes each verdict as "user:ok" or "user:no".
class Recorder : public Handler
{
public:
    void onSuccess(const Operation *operation) override;
    void onFailed(const Operation *operation) override;

    std::vector<std::string> verdicts;
};

/// Runs the loop until nothing keeps it alive.
void run(Event::Loop *loop);

/// Runs a shell command, failing the test on a non-zero status; returns its standard output without the last newline.
std::string shell(const std::string &command);

} // namespace Norvander::Auth::Test
