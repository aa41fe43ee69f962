#pragma once
namespace Log
{
class Writer
{
public:
    void write();
};
} // namespace Log
