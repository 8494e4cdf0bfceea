#include "OrderIssuer.h"

#include "CertificateRequest.h"
#include "Problem.h"
#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/database/CaDatabase.h"
#include "core/operations/CertificateChain.h"
#include "core/operations/KeptRequest.h"
#include "core/safety/Journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// The CA's copy of the certificate with `serial`, under the name OpenSSL gave it.
QString issuedCertificate(const QString& serial)
{
    return WorkFiles::issuedCertificate(QString::fromLatin1(CaDatabase::canonicalSerial(serial.toLatin1())));
}

} // namespace

OrderIssuer::OrderIssuer(CertificateAuthority& ca, AcmeStore& store, int days, QString stateFolder, QObject* parent)
    : QObject(parent)
    , m_ca(ca)
    , m_store(store)
    , m_days(days)
    , m_stateFolder(std::move(stateFolder))
{
}

QString OrderIssuer::requestFile(const QString& orderId) const
{
    return QDir(m_stateFolder).filePath(QStringLiteral("requests/%1.csr").arg(orderId));
}

void OrderIssuer::issue(const QString& orderId)
{
    m_queue.append(orderId);
    if (!m_issuing && m_queue.size() == 1)
        issueNext();
    else
        QTimer::singleShot(0, this, &OrderIssuer::issueNext);
}

Outcome OrderIssuer::runAlone(const std::function<Outcome()>& work)
{
    m_issuing = true;
    const Outcome outcome = work();
    m_issuing = false;
    QTimer::singleShot(0, this, &OrderIssuer::issueNext);
    return outcome;
}

void OrderIssuer::resumePending()
{
    // Orders whose issuance a stop interrupted: their requests are still kept.
    QDir requests(QDir(m_stateFolder).filePath(QStringLiteral("requests")));
    for (const QString& name :
         requests.entryList({ QStringLiteral("*.csr") }, QDir::Files, QDir::Time | QDir::Reversed)) {
        const QString id = name.chopped(4);
        const std::optional<Acme::Order> order = m_store.order(id);
        if (order && order->status == Acme::Status::Processing) {
            m_queue.append(id);
            m_resumed.insert(id);
        } else
            requests.remove(name);
    }
    QTimer::singleShot(0, this, &OrderIssuer::issueNext);
}

void OrderIssuer::issueNext()
{
    // One issuance at a time, and never from inside another: the core's run waits for OpenSSL while
    // requests keep being answered.
    if (m_issuing || m_queue.isEmpty())
        return;
    m_issuing = true;
    issueOrder(m_queue.takeFirst());
    m_issuing = false;
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, &OrderIssuer::issueNext);
}

QString OrderIssuer::certificateIssuedFor(const Acme::Order& order, const QString& requestFile) const
{
    QString fingerprint = order.requestFingerprint;
    if (fingerprint.isEmpty()) {
        QFile file(requestFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        fingerprint = CertificateRequest::fingerprint(file.readAll());
    }
    // The journal names the account of every issuance made for an order; the request kept beside the
    // certificate tells which one was made from this order's request. Only entries since the order
    // was placed are read.
    const QDateTime placed
        = QDateTime::fromString(order.expires, Qt::ISODate).addSecs(-Acme::authorizationLifeSeconds - 60);
    const QString face = QStringLiteral("ACME account %1").arg(order.accountId);
    const Session& session = m_ca.session();
    for (const Journal::Record& record : Journal::readSince(session.folder.root(), placed)) {
        if (record.face != face || record.operation != QLatin1String("certificate issuance")
            || record.outcome != QLatin1String("done") || record.serials.isEmpty())
            continue;
        const QString serial = record.serials.constFirst();
        // A certificate another order has already (the same request sent twice) is that order's.
        if (const std::optional<Acme::IssuedCertificate> recorded = m_store.certificate(serial);
            recorded && recorded->orderId != order.id)
            continue;
        const std::optional<KeptRequest::Kept> kept = KeptRequest::find(session, serial);
        QFile request(kept ? kept->requestPath : QString());
        if (!kept || !request.open(QIODevice::ReadOnly)
            || CertificateRequest::fingerprint(request.readAll()) != fingerprint)
            continue;
        if (QFileInfo(session.path(issuedCertificate(serial))).isFile())
            return serial;
    }
    return {};
}

void OrderIssuer::issueOrder(const QString& orderId)
{
    std::optional<Acme::Order> order = m_store.order(orderId);
    const QString requestFile = this->requestFile(orderId);
    const QString certificateFile = QDir(m_stateFolder).filePath(QStringLiteral("certificates/%1.pem").arg(orderId));
    const bool resumed = m_resumed.remove(orderId);
    if (!order || order->status != Acme::Status::Processing) {
        QFile::remove(requestFile);
        return;
    }
    const QString account = order->accountId;
    // An order whose issuance a stop interrupted may have its certificate already: it is not issued twice.
    QString serial = resumed ? certificateIssuedFor(*order, requestFile) : QString();
    QString issuedFile = serial.isEmpty()
        ? certificateFile
        : m_ca.session().path(issuedCertificate(serial));
    if (serial.isEmpty()) {
        CertificateAuthority::IssueRequest issue { QStringLiteral("Server"), m_days, requestFile, certificateFile };
        issue.fromCustomer = true;
        issue.subject = order->subject;
        // The journal names the account each issuance is for.
        m_ca.session().face = QStringLiteral("ACME account %1").arg(account);
        const Outcome outcome = m_ca.issueCertificate(issue);
        m_ca.session().face = QStringLiteral("ACME server");
        if (outcome.done()) {
            serial = outcome.serial;
        } else {
            const QString detail = (outcome.message + QLatin1Char(' ') + outcome.details).trimmed();
            order->status = Acme::Status::Invalid;
            order->error = Problem::badCsr(detail);
            qWarning().noquote() << "Order" << orderId << "not issued:" << detail;
        }
    }
    std::optional<Acme::IssuedCertificate> certificate;
    if (!serial.isEmpty()) {
        try {
            const QByteArray chain
                = CertificateChain::content(issuedFile, m_ca.session().path(QString::fromLatin1(WorkFiles::caCert)));
            certificate = Acme::IssuedCertificate { serial, account, orderId, chain };
            order->status = Acme::Status::Valid;
            order->certificateSerial = serial;
        } catch (const Failure& failure) {
            order->status = Acme::Status::Invalid;
            order->error = Problem::serverInternal(failure.description());
        }
    }
    // The certificate and the order's new state are recorded together; until they are, the request
    // stays, so that the next start finds the certificate again.
    const bool recorded
        = m_store.inTransaction([&] { return (!certificate || m_store.put(*certificate)) && m_store.put(*order); });
    if (recorded)
        QFile::remove(requestFile);
    else
        qWarning().noquote() << "Order" << orderId << "could not be recorded; it is taken up again at the next start.";
    QFile::remove(certificateFile);
    if (certificate)
        emit issued(serial);
}
