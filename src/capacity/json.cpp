/*
 * Builds a flat JSON object in the constructor: the object is itself the Value being filled. The
 * limits per domain and per IP come first, then the connection's limits, times and security, then
 * the switches. Numbers go out as stored, without merging with other settings, so a negative one
 * still means not configured.
 */
#include "capacity/json.h"

#include "capacity/setting.h"

#include <string>

namespace Capacity
{

Json::Json(const Setting &setting, bool full) : Value(fjson_type_object)
{
    static constexpr const char *limits[] = {"maxmessages",    "maxbytes", "maxconnects",
                                             "maxconnections", "maxidle",  "maxconnecting"};
    for (const auto &[prefix, element] : {std::pair{"domain_", &setting.domain}, std::pair{"ip_", &setting.ip}})
    {
        // Paired with limits by index, so both arrays need the same order and length: in the
        // second pass, index 2 writes maxconnects of setting.ip as "ip_maxconnects".
        const Fallthrough<int> *values[] = {&element->maxmessages,    &element->maxbytes, &element->maxconnects,
                                            &element->maxconnections, &element->maxidle,  &element->maxconnecting};
        for (size_t i = 0; i < std::size(limits); ++i)
            set((std::string(prefix) + limits[i]).c_str(), Value(values[i]->value()));
    }

    // These keys are written by hand; a field appended to Connection::doubles gets its key from
    // the table loop below.
    const Connection &connection = setting.connection;
    set("connection_maxmessages", Value(connection.connection_maxmessages.value()));
    set("connection_maxbytes", Value(connection.connection_maxbytes.value()));
    set("connection_maxidletime", Value(connection.connection_maxidletime.value()));
    set("connection_minmessages", Value(connection.connection_minmessages.value()));
    set("connection_offlinetime", Value(connection.connection_offlinetime.value()));
    set("connection_featurestime", Value(connection.connection_featurestime.value()));
    // the time-outs follow the three durations in the field table
    for (size_t i = 3; i < std::size(Connection::doubles); ++i)
        set(Connection::doubles[i].name, Value((connection.*Connection::doubles[i].field).value()));
    set("security", Value(connection.security.text()));

    // A list of one flag yields 1, 0 or -1 for not set, while intro_error is written as its word.
    const Flags &flags = connection.flags;
    set("timeout_means_delivered", Value(flags.value({Flags::TIMEOUT_MEANS_DELIVERED})));
    set("lost_means_delivered", Value(flags.value({Flags::LOST_MEANS_DELIVERED})));
    set("intro_error", Value(flags.intro_error_value()));
    set("prefer_idle_connections", Value(flags.value({Flags::PREFER_IDLE_CONNECTIONS})));
    set("greylisted_src_ip", Value(flags.value({Flags::GREYLISTED_SRC_IP})));
    set("greylisted_dst_ip", Value(flags.value({Flags::GREYLISTED_DST_IP})));
    if (!full) return;
    set("retry_bind_errors", Value(flags.value({Flags::RETRY_BIND_ERRORS})));
    set("maxqueue", Value(setting.maxqueue.value()));
}

} // namespace Capacity
