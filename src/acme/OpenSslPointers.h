#pragma once

#include <QByteArray>
#include <memory>
#include <openssl/bio.h>

// libcrypto objects owned by a unique_ptr that frees them with their own function, e.g.
// Owned<X509, X509_free>.
template<typename T, void (*Free)(T*)> struct OpenSslDeleter {
    void operator()(T* pointer) const { Free(pointer); }
};
template<typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, OpenSslDeleter<T, Free>>;

// A read-only memory BIO over `bytes`, which must outlive it.
inline Owned<BIO, BIO_free_all> memoryBio(const QByteArray& bytes)
{
    return Owned<BIO, BIO_free_all>(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}
