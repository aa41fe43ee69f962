#pragma once
/*
 * The few OpenSSL macro values the typed classes need, under names of their own
 * so that this header and OpenSSL's may be included together. The tests check
 * each against OpenSSL's headers.
 */
namespace Norvander::OpenSSL::Constants
{

constexpr int BioFlagsBase64NoNewline = 0x100; // BIO_FLAGS_BASE64_NO_NL
constexpr int BioFlagsShouldRetry = 0x08;      // BIO_FLAGS_SHOULD_RETRY
constexpr int BioControlInfo = 3;              // BIO_CTRL_INFO, BIO_get_mem_data
constexpr int BioControlFlush = 11;            // BIO_CTRL_FLUSH
constexpr int NidPrime256v1 = 415;             // NID_X9_62_prime256v1
constexpr int GcmGetTag = 0x10;                // EVP_CTRL_GCM_GET_TAG
constexpr int GcmSetTag = 0x11;                // EVP_CTRL_GCM_SET_TAG
constexpr int PointUncompressed = 4;           // POINT_CONVERSION_UNCOMPRESSED

} // namespace Norvander::OpenSSL::Constants
