#pragma once

namespace Pliantdoc
{

class Cache;

/// Told when the download cache's store fails for good; on the main loop. The application shuts down.
class Parent
{
public:
    virtual void onError(Cache *cache, const char *message) = 0;

protected:
    ~Parent() = default;
};

} // namespace Pliantdoc
