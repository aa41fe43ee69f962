#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

// Sets the process's zone for the life of the object.
class Zone
{
public:
    explicit Zone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        _had = old != nullptr;
        if (_had) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone()
    {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    std::string _old;
};
