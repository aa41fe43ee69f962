#include "application/aborter.h"

#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"

#include <chrono>
#include <cstdlib>

Aborter::Aborter(unsigned seconds)
    : _thread(
          [seconds]
          {
              std::this_thread::sleep_for(std::chrono::seconds(seconds));
              Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
                  << "[Shutdown] Failed to shut down Kestrom cleanly within " << seconds
                  << " seconds, forcing shutdown now.";
              // the log writes on its own thread, which abort() would take down before the line is out
              Global::log.flush();
              std::abort();
          })
{
    Norvander::Toolbox::ThreadProperties(_thread).setName("aborter");
    // never joined: the process ends before the thread or by it
    _thread.detach();
}
