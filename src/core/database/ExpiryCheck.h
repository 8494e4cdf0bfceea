#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <cstring>

// Whether a certificate of OpenSSL's CA database (index.txt) has expired. OpenSSL keeps the letter V
// until someone runs `openssl ca -updatedb`, so the letter alone does not say it: a valid (V) or
// suspended (S) certificate whose end date (field 2 of its line) is now or earlier has expired, as
// -updatedb would judge it. The end date reads YYMMDDHHMMSSZ (UTCTime: years 50 to 99 are 19xx, 00 to
// 49 are 20xx) or YYYYMMDDHHMMSSZ; a field of another form says nothing, and the letter stands.
//
// "Now" is formatted once, when the check is made; each date is then compared with it as bytes, so
// a million lines cost no date parsing.
class ExpiryCheck {
public:
    explicit ExpiryCheck(const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Whether the end date `date` (the field's bytes) is now or earlier.
    bool hasPassed(QByteArrayView date) const
    {
        const char* d = date.data();
        if (date.size() == 13 && d[12] == 'Z' && digits(d, 12)) {
            const char century[2] = { d[0] >= '5' ? '1' : '2', d[0] >= '5' ? '9' : '0' };
            const int centuries = std::memcmp(century, m_now, 2);
            return centuries < 0 || (centuries == 0 && std::memcmp(d, m_now + 2, 12) <= 0);
        }
        return date.size() == 15 && d[14] == 'Z' && digits(d, 14) && std::memcmp(d, m_now, 14) <= 0;
    }

    // Whether a line with the status letter `letter` and the end date `date` is an expired
    // certificate: V or S, past its end date.
    bool isExpired(char letter, QByteArrayView date) const
    {
        return (letter == 'V' || letter == 'S') && hasPassed(date);
    }

    // Field 2 of a database line (without its LF): the bytes between its first and second TAB; empty
    // when the line has no second TAB.
    static QByteArrayView endDateOf(QByteArrayView line);
    // A date of the database (YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ) in UTC; invalid for any other form.
    static QDateTime timeOf(QByteArrayView field);

private:
    static bool digits(const char* data, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return false;
        }
        return true;
    }

    char m_now[14] {}; // YYYYMMDDHHMMSS in UTC
};
