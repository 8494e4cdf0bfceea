#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Just enough DER to read a field or an extension of a certificate without running OpenSSL.
namespace Der
{

// One element: its tag and its content; `next` is where the element after it starts.
struct Element {
    unsigned char tag = 0;
    QByteArrayView content;
    qsizetype next = -1;
};

// The element at `at` of `der`; next stays -1 when it runs past the end or its length is not definite.
Element elementAt(QByteArrayView der, qsizetype at);

// The elements that make up `content`, in order; empty when one of them does not read.
QList<Element> childrenOf(QByteArrayView content);

// The DER of the first PEM certificate of `pem`; empty when there is none.
QByteArray firstCertificate(const QByteArray& pem);

} // namespace Der
