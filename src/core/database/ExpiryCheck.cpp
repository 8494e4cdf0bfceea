#include "core/database/ExpiryCheck.h"

#include <algorithm>

ExpiryCheck::ExpiryCheck(const QDateTime& now)
{
    const QByteArray text = now.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    std::copy_n(text.constData(), std::min<qsizetype>(text.size(), sizeof m_now), m_now);
}

QByteArrayView ExpiryCheck::endDateOf(QByteArrayView line)
{
    const qsizetype first = line.indexOf('\t');
    if (first < 0)
        return {};
    const qsizetype second = line.indexOf('\t', first + 1);
    if (second < 0)
        return {};
    return line.sliced(first + 1, second - first - 1);
}
