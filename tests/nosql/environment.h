#pragma once
/*
 * The peers of the key-value tests, started once for the binary: the SQL servers of
 * the SQL tests, the WebDAV nginx (tests/fixtures/nginx-servers dav-start) and s3rver
 * (tests/fixtures/s3-server). The binary resolves names through a private /etc/hosts:
 * dav.example.net is 127.0.0.81, self.example.net 127.0.0.82, s3.example.net
 * 127.0.0.74. The test CA is the trust store of every TLS client of the process.
 */
#include <string>

namespace NoSqlTest
{

/// The directory of the web peers: ca.pem, dav.log, dav/ (the WebDAV files), s3/.
const std::string &peers();
/// Why a peer did not start; empty when all run.
const std::string &failure();
/// Set in the child that runs with the MongoDB libraries hidden: it starts no peers.
bool hiddenLibraries();

} // namespace NoSqlTest
