#pragma once

namespace Result
{

/// The step of delivery a result belongs to; `states` holds the names, in this order, and ends with null.
enum class State
{
    Process,
    Suppression,
    Storage,
    Responsive,
    Personalize,
    Dns,
    Rewrite,
    Bind,
    Connect,
    Handshake,
    Intro,
    Ehlo,
    Helo,
    Starttls,
    Authplain,
    Authlogin,
    Authusername,
    Authpassword,
    Authcram,
    Authresponse,
    Mailfrom,
    Rcptto,
    Data,
    Message,
    Rset,
    Close,
    Idle,
    Unknown,
};

extern const char *const states[];

} // namespace Result
