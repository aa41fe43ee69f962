/*
 * Reads the process's size from the kernel's stat line and compares it with a limit on every timer
 * expiry, calling the handler only when the side of the limit has changed.
 */
#include "application/memory.h"

#include "foundation/event/loop.h"
#include "foundation/toolbox/filecontents.h"

#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>

Memory::Memory()
{
    Norvander::Toolbox::FileContents stat("/proc/self/stat");
    const std::string &text = stat.text();
    // The command name (field 2) is in parentheses and may itself hold blanks or ")": the fields after it are
    // counted from its last ")".
    size_t close = text.rfind(')');
    if (close == std::string::npos) return;
    std::istringstream fields(text.substr(close + 1));
    std::string ignored;
    // fields 3 to 22
    for (int i = 3; i <= 22; ++i)
        fields >> ignored;
    uint64_t bytes = 0;
    int64_t pages = 0;
    if (!(fields >> bytes >> pages)) return;
    _virtual = static_cast<double>(bytes) * (1.0 / 1024);
    // With 4096-byte pages, 500 pages give 4 * 500 = 2000 KiB.
    _resident = static_cast<double>((sysconf(_SC_PAGESIZE) / 1024) * pages);
}

MemoryMonitor::MemoryMonitor(Norvander::Event::Loop *loop, MemoryMonitorHandler *handler, unsigned long long limit)
    : _handler(handler), _limit(static_cast<double>(limit >> 10)), _timer(nullptr, 2.0, 2.0, this)
{
    if (_limit != 0) _timer.start(loop->loop());
}

void MemoryMonitor::onExpired()
{
    // Reaching the limit counts as exceeded: 2048000 bytes become 2000 KiB, and a resident size of
    // exactly 2000 is not below.
    bool below = _limit > Memory().residentSize();
    if (below == _below) return;
    // Stored before the call, since the handler may destroy this monitor.
    _below = below;
    if (below)
        _handler->onRecovered(this);
    else
        _handler->onExceeded(this);
}
