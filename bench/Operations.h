#pragma once

#include "Pairs.h"

struct BenchWindow;
class SyntheticCa;

// The operations the benchmark measures, each on Tessaro's real code path and as a bare command.
namespace Operations {

// Goal 1: an OpenSSL run through OpenSsl::run, from the child's start to its end handled, against
// the same `openssl ca -gencrl` run bare.
Operation detection(BenchWindow& window, const SyntheticCa& ca);

// Goal 2: "Issue the certificate >>" end to end (click to message, with the list refresh and
// repaint) against the bare `openssl ca` issuance.
Operation issuance(BenchWindow& window, const SyntheticCa& ca);

// Goal 3: "Update the list" (reloadCertificateList and a repaint) against `openssl ca -gencrl`.
Operation refresh(BenchWindow& window, const SyntheticCa& ca, double bound);

// Goal 3: start-up to the first display of the list: a new main window, start(), the password
// window's OK, the repaint; against `openssl ca -gencrl`.
Operation firstDisplay(const SyntheticCa& ca, double bound);

// Goal 5: "Find a certificate" with a text no row holds, to "Certificate not found !", against
// `grep -ci` of the text on index.txt.
Operation searchWithoutMatch(BenchWindow& window, const SyntheticCa& ca);

// Goal 5: the step from one find ("Certificate found !") to the next, across all the rows between
// the first padded row and the last row, against `grep -ci`.
Operation searchStep(BenchWindow& window, const SyntheticCa& ca);

// For reference, held to the issuance's bound: the revoke window's button end to end (run, list
// refresh, message, repaint) against the bare `openssl ca -revoke`. Each run revokes the next real
// certificate.
Operation revocation(BenchWindow& window, const SyntheticCa& ca, int& nextCertificate);

// For reference, held to the issuance's bound: "Issue a new revocation list (CRL)" end to end (the
// old list archived, the run, the message) against `openssl ca -gencrl`.
Operation revocationList(BenchWindow& window, const SyntheticCa& ca);

// The command line, as a script runs it: `tessaro-cli issue --type server --csr FILE --days 365`, the
// whole process from its spawn to its end reaped (process start, the operation lock, the backup, the
// run, the checks, the commit, the exit), against the bare `openssl ca` issuance of the issuance row.
// `bound`: the largest ratio allowed at this size (0: none).
Operation commandLineIssuance(const SyntheticCa& ca, double bound);

// `tessaro-cli revoke SERIAL`, the whole process, against the bare `openssl ca -revoke`. Each run
// revokes the next real certificate, as the revocation row does.
Operation commandLineRevocation(const SyntheticCa& ca, int& nextCertificate, double bound);

// Goal 6: RSA 4096 key generation through OpenSsl::run against the bare `openssl genpkey`.
Operation keyGeneration(BenchWindow& window, const SyntheticCa& ca);

} // namespace Operations
