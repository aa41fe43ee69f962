#pragma once

/// The product version text, such as "5.16.2": never null, valid for the life of the process, any thread.
const char *external_version();
