#pragma once
/*
 * The signing case's pieces: one RSA-2048 key per sending domain in the settings (relaxed/relaxed), the machine's
 * own signing rate on the tested cores from `openssl speed` for comparison, and a check that what reaches a sink
 * carries a signature that verifies.
 */
#include "common.h"
#include "kestrom.h"

#include <map>
#include <string>

namespace Bench
{

/// Makes a key for each sending domain of the mix (s@m1.test upwards): the PEM texts by domain.
std::map<std::string, std::string> makeSigningKeys(E2e::Harness &harness, const Mix &mix);
/// Makes the keys and puts them into the settings, enforced (no DNS check), signing From, To, Subject and
/// Message-ID; the program's next starts sign on every tested core.
void addSigningKeys(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix);
/// Makes the keys and has every record that the next fills publish carry its domain's key ("dkim"), with the same
/// headers and canonicalization as the settings' keys, and none in the settings.
void addRecordKeys(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix);
/// Takes the keys out of the settings again.
void removeSigningKeys(Kestrom &kestrom);

/// RSA-2048 signatures a second on every tested core at once: `openssl speed -multi N -seconds 3 rsa2048`.
double signingRate(const Layout &cores);

/**
 * Sends a few messages of the mix with the program and reads the copy the first sink dumps: its DKIM-Signature's
 * a=, c= and d= tags and dkimpy's verdict against the key's public half. One line that says what it found; throws
 * when the copy is not signed as it should be.
 */
std::string checkSigned(E2e::Harness &harness, Kestrom &kestrom, const Mix &mix);

} // namespace Bench
