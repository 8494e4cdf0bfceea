#pragma once

#include "core/database/CertificateFile.h"

#include <QWidget>

class CertificateAuthority;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Shows one certificate or revocation list file of the working folder: its name, a readable summary
// and OpenSSL's full text dump, or that the file is missing. Not modal: several viewers may be open
// beside the main window, each made anew and deleted when closed.
class CertificateViewer : public QWidget {
    Q_OBJECT
public:
    // Reads the file (OpenSSL runs with the busy pointer on) and shows a new viewer. Returns nullptr,
    // showing nothing, while another OpenSSL run is pending.
    static CertificateViewer* open(CertificateAuthority& ca, const QString& relativePath, CertificateFile::Kind kind);

    QLabel* fileName; // the file's absolute path
    QPlainTextEdit* content; // summary, then the text dump; or why there is nothing to show
    QPushButton* closeButton;

private:
    CertificateViewer(const QString& relativePath, const CertificateFile::Description& description);
};
