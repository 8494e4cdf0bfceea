#pragma once

#include "Model.h"

#include <QJsonObject>
#include <optional>

// The JSON documents the store keeps for each object. Their form is that of the objects' views, plus
// members the server keeps for itself ("_..."), so that the databases of earlier versions still read.
// A document that does not read (an unknown status or kind) reads as no object.
namespace StoredObjects
{

QJsonObject document(const Acme::Account& account);
std::optional<Acme::Account> account(const QJsonObject& document);

QJsonObject document(const Acme::Order& order);
std::optional<Acme::Order> order(const QJsonObject& document);

QJsonObject document(const Acme::Authorization& authorization);
std::optional<Acme::Authorization> authorization(const QJsonObject& document);

QJsonObject document(const Acme::Challenge& challenge);
std::optional<Acme::Challenge> challenge(const QJsonObject& document);

QJsonObject document(const Acme::IssuedCertificate& certificate);
Acme::IssuedCertificate certificate(const QJsonObject& document);

} // namespace StoredObjects
