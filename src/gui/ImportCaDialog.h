#pragma once

#include "core/operations/CaImport.h"

#include <QWidget>

class Toolkit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The "Import a CA" window: the user says which way the CA comes (a key and a certificate file, a
// PKCS#12 file, or an OpenSSL ca folder or easy-rsa PKI), names its files and the password of its key,
// and for an intermediate CA the file of the certificates above it. "Import" gives what was chosen
// (chosen) and closes the window; the import itself is the caller's.
class ImportCaDialog : public QWidget
{
    Q_OBJECT
public:
    // Shows a new window without waiting for it.
    static ImportCaDialog* open(Toolkit& toolkit);

    // Shows the boxes of the way chosen.
    void showWay();
    // What the boxes say, or nothing after a message when a file is missing.
    std::optional<CaImportRequest> request();
    void import();

signals:
    // "Import" was pressed with every box the way needs filled; the window has closed.
    void chosen(const CaImportRequest& request);
    // The window closed.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit ImportCaDialog(Toolkit& toolkit);
    void browse(QLineEdit* box, bool folder);

    // Controls, from top to bottom.
    QLabel* wayLabel; // "Import the CA from:"
    QRadioButton* filesButton; // "a key file and a certificate file"
    QRadioButton* pkcs12Button; // "a PKCS#12 file"
    QRadioButton* folderButton; // "an OpenSSL ca folder or an easy-rsa PKI"
    QLabel* keyLabel;
    QLineEdit* keyBox;
    QPushButton* keyBrowseButton;
    QLabel* certificateLabel;
    QLineEdit* certificateBox;
    QPushButton* certificateBrowseButton;
    QLabel* pkcs12Label;
    QLineEdit* pkcs12Box;
    QPushButton* pkcs12BrowseButton;
    QLabel* folderLabel;
    QLineEdit* folderBox;
    QPushButton* folderBrowseButton;
    QLabel* passwordLabel; // the key's password, or the PKCS#12 file's
    QLineEdit* passwordBox;
    QLabel* chainLabel;
    QLineEdit* chainBox;
    QPushButton* chainBrowseButton;
    QPushButton* cancelButton; // "Cancel"
    QPushButton* importButton; // "Import"

    Toolkit& m_toolkit;
};
