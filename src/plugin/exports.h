#pragma once
/*
 * The functions of the plugin interface live in the plugin component's archive;
 * a program keeps them only when something references them. The SMTP pool
 * calls this, and the program's export list then puts them into its dynamic
 * symbol table for plugins to bind against.
 */

namespace Plugin
{

/// The addresses of the exported functions, null-terminated.
const void *const *exported();

} // namespace Plugin
