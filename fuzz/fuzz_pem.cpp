// The structure check of OpenSSL's PEM outputs on any bytes: as a whole file, and as the DER of a PEM
// block, so that the DER walk sees every input directly. It never reads past its input, and a block
// that it takes for whole survives being written out as PEM again.
#include "FuzzSupport.h"
#include "core/safety/PemStructure.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PemStructure::signedObjectProblem(bytes, QByteArrayLiteral("CERTIFICATE"));

    const QByteArray pem = "-----BEGIN X509 CRL-----\n" + bytes.toBase64() + "\n-----END X509 CRL-----\n";
    if (PemStructure::signedObjectProblem(pem, QByteArrayLiteral("X509 CRL")).isEmpty()) {
        require(!bytes.isEmpty() && bytes.at(0) == 0x30, "a whole object is a SEQUENCE");
        const QByteArray withText = "Certificate:\n    text\n" + pem;
        require(PemStructure::signedObjectProblem(withText, QByteArrayLiteral("X509 CRL")).isEmpty(),
            "text before the block changes nothing");
        require(!PemStructure::signedObjectProblem(pem.left(pem.size() - 2), QByteArrayLiteral("X509 CRL")).isEmpty(),
            "a cut end line is not whole");
    }
    return 0;
}
