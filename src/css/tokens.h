#pragma once

namespace Norvander::CSS
{

/// What the scanner returns besides 0 (end of text) and single characters (their byte as a signed char).
/// The numbers are the contract between the scanner and the parser states.
enum Token : int
{
    S = 1000,
    CDO = 1001,
    CDC = 1002,
    INCLUDES = 1003,
    DASHMATCH = 1004,
    STRING = 1005,
    BAD_STRING = 1006,
    IDENT = 1007,
    HASH = 1008,
    IMPORT_SYM = 1009,
    PAGE_SYM = 1010,
    MEDIA_SYM = 1011,
    CHARSET_SYM = 1012,
    IMPORTANT_SYM = 1013,
    EMS = 1014,
    EXS = 1015,
    LENGTH = 1016,
    TIME = 1017,
    FREQ = 1018,
    DIMENSION = 1019,
    PERCENTAGE = 1020,
    NUMBER = 1021,
    URI = 1022,
    BAD_URI = 1023,
    FUNCTION = 1024,
    ATKEYWORD = 1025,
    DELIM = 1026,
    UNICODE_RANGE = 1027,
    ANGLE = 1028,
};

} // namespace Norvander::CSS
