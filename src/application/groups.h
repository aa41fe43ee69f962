#pragma once
/*
 * The settings groups of this system, in the order of their loads: the real
 * records of `src/local/`, `src/capacity/` and the local notifications, the
 * DKIM group as `DKIM::Settings` (built last with the currently published one,
 * so that unchanged keys keep their checks), the response rules as
 * `Responses::Settings`, and the rewrite rules built with the pools just read;
 * `earliest` is the smallest expiry above 0 among the pauses read. It lies above
 * every component whose records it builds, and so with the application that
 * hands it to the settings loader.
 */
namespace Database
{
struct Groups;
}

/// The table of the settings loader; built once, on first use.
const Database::Groups &settingsGroups();
