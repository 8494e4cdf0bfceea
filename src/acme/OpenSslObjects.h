#pragma once

#include <QByteArray>
#include <memory>
#include <openssl/bio.h>
#include <openssl/crypto.h>

// libcrypto objects owned by a unique_ptr that frees them with their own function, e.g.
// Owned<X509, X509_free>.
template<typename T, void (*Free)(T*)> struct OpenSslDeleter {
    void operator()(T* pointer) const { Free(pointer); }
};
template<typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, OpenSslDeleter<T, Free>>;

// The DER of a libcrypto object by its i2d function, e.g. derOf(i2d_X509, certificate); empty on failure.
template<typename T> QByteArray derOf(int (*encode)(const T*, unsigned char**), const T* object)
{
    unsigned char* bytes = nullptr;
    const int size = encode(object, &bytes);
    if (size <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(bytes), size);
    OPENSSL_free(bytes);
    return der;
}

// A read-only memory BIO over `bytes`, which must outlive it.
inline Owned<BIO, BIO_free_all> memoryBio(const QByteArray& bytes)
{
    return Owned<BIO, BIO_free_all>(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}
