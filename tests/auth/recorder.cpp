#include "recorder.h"

#include "auth/operation.h"

#include <cstdio>
#include <ev.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <utility>

namespace Norvander::Auth::Test
{

void Recorder::note(const Operation *operation, const char *verdict)
{
    verdicts.push_back(operation->user() + verdict);
    if (Operation *pending = std::exchange(cancelOnVerdict, nullptr)) pending->cancel();
}

void Recorder::onSuccess(const Operation *operation)
{
    note(operation, ":ok");
}

void Recorder::onFailed(const Operation *operation)
{
    note(operation, ":no");
}

void run(Event::Loop *loop)
{
    ev_run(loop->loop(), 0);
}

void runUntil(Event::Loop *loop, const std::function<bool()> &done, double seconds)
{
    double end = ev_time() + seconds;
    ev_timer tick;
    ev_timer_init(
        &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.02, 0.02);
    ev_timer_start(loop->loop(), &tick);
    while (!done() && ev_time() < end)
        ev_run(loop->loop(), EVRUN_ONCE);
    ev_timer_stop(loop->loop(), &tick);
}

std::string shell(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) ADD_FAILURE() << "cannot run " << command;
    if (!pipe) return output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

} // namespace Norvander::Auth::Test
