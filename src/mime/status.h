#pragma once

namespace Norvander::Mime
{

/// The base of authentication outcomes: one of the shared texts below, compared by pointer.
class Status
{
public:
    virtual ~Status() = default;

    static const char *const fail;
    static const char *const temperror;
    static const char *const permerror;
    static const char *const pass;
    static const char *const none;
};

} // namespace Norvander::Mime
