#pragma once
/*
 * Record types (the IANA registry codes), query header bits and the EDNS(0)
 * payload size of the resolver library.
 */
#include <cstddef>
#include <cstdint>

namespace DNS
{

constexpr int TYPE_A = 1, TYPE_NS = 2, TYPE_MD = 3, TYPE_MF = 4, TYPE_CNAME = 5, TYPE_SOA = 6, TYPE_MB = 7, TYPE_MG = 8,
              TYPE_MR = 9, TYPE_NULL = 10, TYPE_WKS = 11, TYPE_PTR = 12, TYPE_HINFO = 13, TYPE_MINFO = 14, TYPE_MX = 15,
              TYPE_TXT = 16, TYPE_RP = 17, TYPE_AFSDB = 18, TYPE_X25 = 19, TYPE_ISDN = 20, TYPE_RT = 21, TYPE_NSAP = 22,
              TYPE_NSAP_PTR = 23, TYPE_SIG = 24, TYPE_KEY = 25, TYPE_PX = 26, TYPE_GPOS = 27, TYPE_AAAA = 28,
              TYPE_LOC = 29, TYPE_NXT = 30, TYPE_EID = 31, TYPE_NIMLOC = 32, TYPE_SRV = 33, TYPE_ATMA = 34,
              TYPE_NAPTR = 35, TYPE_KX = 36, TYPE_CERT = 37, TYPE_A6 = 38, TYPE_DNAME = 39, TYPE_SINK = 40,
              TYPE_OPT = 41, TYPE_APL = 42, TYPE_DS = 43, TYPE_SSHFP = 44, TYPE_IPSECKEY = 45, TYPE_RRSIG = 46,
              TYPE_NSEC = 47, TYPE_DNSKEY = 48, TYPE_DHCID = 49, TYPE_NSEC3 = 50, TYPE_NSEC3PARAM = 51, TYPE_TLSA = 52,
              TYPE_SMIMEA = 53, TYPE_HIP = 55, TYPE_NINFO = 56, TYPE_RKEY = 57, TYPE_TALINK = 58, TYPE_CDS = 59,
              TYPE_CDNSKEY = 60, TYPE_OPENPGPKEY = 61, TYPE_CSYNC = 62, TYPE_SPF = 99, TYPE_UINFO = 100, TYPE_UID = 101,
              TYPE_GID = 102, TYPE_UNSPEC = 103, TYPE_NID = 104, TYPE_L32 = 105, TYPE_L64 = 106, TYPE_LP = 107,
              TYPE_EUI48 = 108, TYPE_EUI64 = 109, TYPE_TKEY = 249, TYPE_TSIG = 250, TYPE_IXFR = 251, TYPE_AXFR = 252,
              TYPE_MAILB = 253, TYPE_MAILA = 254, TYPE_ANY = 255, TYPE_URI = 256, TYPE_CAA = 257, TYPE_AVC = 258,
              TYPE_TA = 32768, TYPE_DLV = 32769;

constexpr int BIT_AD = 1, BIT_CD = 2, BIT_DO = 4, BIT_RD = 8;

/// The UDP payload size every query announces, and the UDP receive buffer.
constexpr size_t EDNSPacketSize = 1200;

/// The port of the name servers, over UDP and TCP; a UDP answer from any other port is no answer.
constexpr uint16_t NameServerPort = 53;

/// Writes a 16-bit field of a message being built, big-endian.
inline void put16(unsigned char *at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

} // namespace DNS
