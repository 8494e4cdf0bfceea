#pragma once

#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "support/TestFolder.h"

// A session on a test folder and the CA over it, set up as the program sets them up: the CA key
// password given, the OpenSSL program read from the folder's settings, an interrupted operation put
// right. For the tests that call the core's operations directly.
struct TestAuthority {
    explicit TestAuthority(const TestFolder& folder, const QString& password = QStringLiteral("ca secret"))
        : session(folder.root())
        , ca(session)
    {
        session.caPassword = password;
        ca.loadOpenSslProgram();
        ca.repairInterrupted();
    }
    Session session;
    CertificateAuthority ca;
};
