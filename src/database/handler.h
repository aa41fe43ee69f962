#pragma once
#include <memory>

namespace Database
{

class Snapshot;
class UpdateFlag;

/// Receives every snapshot the loader delivers; the application implements it.
class Handler
{
public:
    /// On the main loop, for every load that built a new snapshot; a load that failed delivers nothing.
    virtual void onLoaded(const std::shared_ptr<Snapshot> &snapshot) = 0;

protected:
    ~Handler() = default;
};

/// Something that reads settings groups again on request; the loader implements it.
class Reloadable
{
public:
    /// On the main loop.
    virtual void reload(const UpdateFlag &flags) = 0;

protected:
    ~Reloadable() = default;
};

} // namespace Database
