#pragma once
/*
 * The run-as user of the server: looked up at start-up, switched to once the
 * application is built (the switch covers every thread of the process).
 */
#include <string>
#include <sys/types.h>

class User
{
public:
    /// Throws std::runtime_error "<name>: user does not exist".
    explicit User(const char *name);
    virtual ~User() = default;

    /**
     * Takes the user's groups, group id and user id, in that order. Nothing
     * happens when the process already runs as that user. Throws
     * std::runtime_error when the system refuses a step.
     */
    void change() const;

    const std::string &name() const { return _name; }
    uid_t uid() const { return _uid; }
    gid_t gid() const { return _gid; }

private:
    std::string _name;
    uid_t _uid;
    gid_t _gid;
};
