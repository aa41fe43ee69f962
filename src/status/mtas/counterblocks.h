#pragma once
/*
 * What one sending node adds to every counter report above it (the MTA's, its pool's, the root's), for `second`;
 * gauges only without `history`. With `tag` null every count also goes to the report's per-tag totals, else only
 * that tag is read. The MTA x IP pair: its ten rings and its connections (connections, connecting, idle,
 * assigned). The pair with a domain group: its two forced-error rings, its parked and its in-memory messages (not
 * its remote IPs' pairs). The MTA: its count of messages without recipients and its parked messages (not its
 * in-memory ones). With the MTAs rather than the reports, since they read the MTAs' classes.
 */
#include "status/counters/totals.h"

namespace Status
{

class Counters;
class Mta;
class MtaDomainGroup;
class MtaIp;
class Tag;

Totals block(Counters &counters, const MtaIp &mtaip, long second, bool history, const Tag *tag);
Totals block(Counters &counters, const MtaDomainGroup &pair, long second, bool history, const Tag *tag);
Totals block(Counters &counters, const Mta &mta, long second, bool history, const Tag *tag);

} // namespace Status
