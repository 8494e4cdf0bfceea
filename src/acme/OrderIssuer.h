#pragma once

#include "AcmeStore.h"
#include "Model.h"
#include "core/Outcome.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class CertificateAuthority;

// The issuance of finalized orders: one at a time, through the core's issuance (its checks, lock and
// transaction), and an order whose issuance a stop interrupted taken up at the next start. Each order's
// request waits in the state folder's requests/ until its certificate is recorded.
class OrderIssuer : public QObject
{
    Q_OBJECT
public:
    OrderIssuer(CertificateAuthority& ca, AcmeStore& store, int days, QString stateFolder, QObject* parent = nullptr);

    // Where a finalized order's request is kept until its issuance.
    QString requestFile(const QString& orderId) const;
    // Issues an order whose request is kept: at once when nothing else waits or runs, else later from
    // the event loop.
    void issue(const QString& orderId);
    // The orders whose issuance a stop interrupted, issued from the event loop.
    void resumePending();
    bool isIssuing() const { return m_issuing; }
    // Runs other work on the CA (a revocation) as an issuance runs, so that none starts meanwhile; the
    // waiting orders go on after it.
    Outcome runAlone(const std::function<Outcome()>& work);

signals:
    // An order's certificate was issued (serial as index.txt stores it).
    void issued(const QString& serial);

private:
    void issueNext();
    void issueOrder(const QString& orderId);
    // The serial of the certificate the CA issued for the order's request, found through the journal;
    // "" when there is none.
    QString certificateIssuedFor(const Acme::Order& order, const QString& requestFile) const;

    CertificateAuthority& m_ca;
    AcmeStore& m_store;
    int m_days;
    QString m_stateFolder;
    QStringList m_queue;
    // Orders taken up again at the start, whose certificate may have been issued before the stop.
    QSet<QString> m_resumed;
    bool m_issuing = false;
};
