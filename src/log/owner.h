#pragma once
#include <sys/types.h>

namespace Log
{

/// The run-as user who is to own the log files that the process, still root, creates.
class Owner
{
public:
    /// 0 and 0 when `user` is null or names nobody.
    explicit Owner(const char *user);
    virtual ~Owner() = default;

    uid_t uid() const { return _uid; }
    gid_t gid() const { return _gid; }

    /**
     * Hands the file at `path` to the user when both ids are non-zero. A symbolic link at the path is changed
     * itself and never followed, so a link planted in the log directory cannot give its target away.
     */
    void give(const char *path) const;

private:
    uid_t _uid = 0;
    gid_t _gid = 0;
};

} // namespace Log
