/*
 * Builds the "Import a CA" window in code and turns its boxes into a CaImportRequest. The
 * constructor creates every control and lays them out. It wires the radio buttons to showWay and
 * the buttons to browse, close and import, then calls showWay to hide the rows of the ways not
 * chosen. On Import, request checks the boxes the chosen way needs and makes their paths absolute.
 * When request succeeds, the window closes, which emits closed, and then chosen carries the
 * request; the window deletes itself once closed.
 */
#include "gui/ImportCaDialog.h"

#include "gui/Accessibility.h"
#include "gui/Toolkit.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// Used as the window title, the file choosers' title and the missing-file message's title.
const QString title = QStringLiteral("Import a CA");

// Sets the object name and returns the same pointer, so each control is made and named in one
// expression.
template<class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A path typed or chosen, absolute: one typed short counts from the home folder.
QString absolute(const QLineEdit* box)
{
    // A relative path is resolved from the home folder, e.g. "ca/key.pem" becomes that file under
    // home, and an absolute path is kept as it is; a blank box gives an empty string, which
    // request treats as missing.
    const QString text = box->text().trimmed();
    return text.isEmpty() ? QString() : QDir::home().absoluteFilePath(text);
}

} // namespace

ImportCaDialog* ImportCaDialog::open(Toolkit& toolkit)
{
    auto* window = new ImportCaDialog(toolkit);
    window->show();
    window->activateWindow();
    // Keyboard focus starts on the first way, at the top of the tab order.
    window->filesButton->setFocus();
    return window;
}

ImportCaDialog::ImportCaDialog(Toolkit& toolkit)
    : QWidget(nullptr, Qt::Window)
    , m_toolkit(toolkit)
{
    setObjectName(QStringLiteral("ImportCaDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    wayLabel = named(new QLabel(QStringLiteral("Import the CA from:"), this), "wayLabel");
    filesButton = named(new QRadioButton(QStringLiteral("a key file and a certificate file"), this), "filesButton");
    pkcs12Button = named(new QRadioButton(QStringLiteral("a PKCS#12 file"), this), "pkcs12Button");
    folderButton
        = named(new QRadioButton(QStringLiteral("an OpenSSL ca folder or an easy-rsa PKI"), this), "folderButton");
    // The group keeps exactly one of the three ways checked; the files way is checked at opening.
    auto* ways = new QButtonGroup(this);
    for (QRadioButton* way : { filesButton, pkcs12Button, folderButton })
        ways->addButton(way);
    filesButton->setChecked(true);

    // Makes a label and its box, with the label as the box's buddy, and adds a Browse button only
    // when a place for it is given.
    auto box = [this](QLabel*& label, const QString& caption, QLineEdit*& edit, QPushButton** browseButton,
                      const char* labelName, const char* boxName, const char* buttonName) {
        label = named(new QLabel(caption, this), labelName);
        edit = named(new QLineEdit(this), boxName);
        label->setBuddy(edit);
        if (browseButton)
            *browseButton = named(new QPushButton(QStringLiteral("Browse..."), this), buttonName);
    };
    box(keyLabel, QStringLiteral("CA key file:"), keyBox, &keyBrowseButton, "keyLabel", "keyBox", "keyBrowseButton");
    box(certificateLabel, QStringLiteral("CA certificate file:"), certificateBox, &certificateBrowseButton,
        "certificateLabel", "certificateBox", "certificateBrowseButton");
    box(pkcs12Label, QStringLiteral("PKCS#12 file:"), pkcs12Box, &pkcs12BrowseButton, "pkcs12Label", "pkcs12Box",
        "pkcs12BrowseButton");
    box(folderLabel, QStringLiteral("Folder:"), folderBox, &folderBrowseButton, "folderLabel", "folderBox",
        "folderBrowseButton");
    // The password row has no Browse button and no caption yet; showWay writes the caption once
    // the way is known.
    box(passwordLabel, QString(), passwordBox, nullptr, "passwordLabel", "passwordBox", nullptr);
    passwordBox->setEchoMode(QLineEdit::Password);
    box(chainLabel, QStringLiteral("Chain file, for an intermediate CA (the certificates above it up to the root):"),
        chainBox, &chainBrowseButton, "chainLabel", "chainBox", "chainBrowseButton");
    chainLabel->setWordWrap(true);
    cancelButton = named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    importButton = named(new QPushButton(QStringLiteral("Import"), this), "importButton");

    auto* grid = new QGridLayout;
    int row = 0;
    // One grid row per box: the label in column 0, the box in column 1 and the optional button in
    // column 2; the chain box gets its own row under a wrapped label instead.
    for (const auto& [label, edit, browseButton] :
         { std::tuple { keyLabel, keyBox, keyBrowseButton },
           std::tuple { certificateLabel, certificateBox, certificateBrowseButton },
           std::tuple { pkcs12Label, pkcs12Box, pkcs12BrowseButton },
           std::tuple { folderLabel, folderBox, folderBrowseButton },
           std::tuple { passwordLabel, passwordBox, static_cast<QPushButton*>(nullptr) } }) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (browseButton)
            grid->addWidget(browseButton, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    auto* chainRow = new QHBoxLayout;
    chainRow->addWidget(chainBox, 1);
    chainRow->addWidget(chainBrowseButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(importButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wayLabel);
    for (QRadioButton* way : { filesButton, pkcs12Button, folderButton })
        layout->addWidget(way);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(chainLabel);
    layout->addLayout(chainRow);
    layout->addStretch();
    layout->addLayout(buttons);
    // The width is 600 and the height is whatever the laid-out controls ask for.
    resize(600, sizeHint().height());

    // Five buttons read "Browse...": a screen reader says which file each one chooses.
    for (const auto& [button, name] : { std::pair { keyBrowseButton, "Choose the CA key file" },
                                        std::pair { certificateBrowseButton, "Choose the CA certificate file" },
                                        std::pair { pkcs12BrowseButton, "Choose the PKCS#12 file" },
                                        std::pair { folderBrowseButton, "Choose the folder" },
                                        std::pair { chainBrowseButton, "Choose the chain file" } })
        button->setAccessibleName(QLatin1String(name));
    Accessibility::nameControls(this);
    Accessibility::setTabOrder({ filesButton, pkcs12Button, folderButton, keyBox, keyBrowseButton, certificateBox,
                                 certificateBrowseButton, pkcs12Box, pkcs12BrowseButton, folderBox, folderBrowseButton,
                                 passwordBox, chainBox, chainBrowseButton, cancelButton, importButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::enterPressesMainAction(this, { importButton });
    Accessibility::escapeCloses(this);

    // toggled fires both for the button going off and for the one going on, so showWay runs twice
    // per change; it reads the current states each time, so both runs give the same result.
    for (QRadioButton* way : { filesButton, pkcs12Button, folderButton })
        connect(way, &QRadioButton::toggled, this, &ImportCaDialog::showWay);
    // Only the folder box opens a folder chooser; the others choose a file.
    connect(keyBrowseButton, &QPushButton::clicked, this, [this] { browse(keyBox, false); });
    connect(certificateBrowseButton, &QPushButton::clicked, this, [this] { browse(certificateBox, false); });
    connect(pkcs12BrowseButton, &QPushButton::clicked, this, [this] { browse(pkcs12Box, false); });
    connect(folderBrowseButton, &QPushButton::clicked, this, [this] { browse(folderBox, true); });
    connect(chainBrowseButton, &QPushButton::clicked, this, [this] { browse(chainBox, false); });
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(importButton, &QPushButton::clicked, this, &ImportCaDialog::import);
    // Run once so the visible rows match the way checked at opening.
    showWay();
}

void ImportCaDialog::showWay()
{
    // Each flag shows or hides only its own way's rows; the password and chain rows stay visible
    // for every way, and only the password caption changes.
    const bool files = filesButton->isChecked();
    const bool pkcs12 = pkcs12Button->isChecked();
    const bool folder = folderButton->isChecked();
    for (QWidget* widget : { static_cast<QWidget*>(keyLabel), static_cast<QWidget*>(keyBox),
                             static_cast<QWidget*>(keyBrowseButton), static_cast<QWidget*>(certificateLabel),
                             static_cast<QWidget*>(certificateBox), static_cast<QWidget*>(certificateBrowseButton) })
        widget->setVisible(files);
    for (QWidget* widget : { static_cast<QWidget*>(pkcs12Label), static_cast<QWidget*>(pkcs12Box),
                             static_cast<QWidget*>(pkcs12BrowseButton) })
        widget->setVisible(pkcs12);
    for (QWidget* widget : { static_cast<QWidget*>(folderLabel), static_cast<QWidget*>(folderBox),
                             static_cast<QWidget*>(folderBrowseButton) })
        widget->setVisible(folder);
    passwordLabel->setText(pkcs12 ? QStringLiteral("PKCS#12 password:")
                                  : QStringLiteral("Key password (empty for a key in the clear):"));
}

void ImportCaDialog::browse(QLineEdit* box, bool folder)
{
    // An empty box starts the chooser at home, otherwise at the box's path made absolute; a
    // cancelled chooser returns an empty string and leaves the box unchanged.
    const QString start = box->text().isEmpty() ? QDir::homePath() : absolute(box);
    const QString chosen = folder ? QFileDialog::getExistingDirectory(this, title, start)
                                  : QFileDialog::getOpenFileName(this, title, start);
    if (!chosen.isEmpty())
        box->setText(chosen);
}

std::optional<CaImportRequest> ImportCaDialog::request()
{
    // Only the fields of the chosen way are filled; the rest keep CaImportRequest's defaults.
    CaImportRequest request;
    QString missing;
    // The folder way is taken whenever neither of the first two is checked.
    if (filesButton->isChecked()) {
        request.source = CaImportRequest::Source::KeyAndCertificate;
        request.keyFile = absolute(keyBox);
        request.certificateFile = absolute(certificateBox);
        if (request.keyFile.isEmpty() || request.certificateFile.isEmpty())
            missing = QStringLiteral("Choose the CA key file and the CA certificate file.");
    } else if (pkcs12Button->isChecked()) {
        request.source = CaImportRequest::Source::Pkcs12;
        request.pkcs12File = absolute(pkcs12Box);
        if (request.pkcs12File.isEmpty())
            missing = QStringLiteral("Choose the PKCS#12 file.");
    } else {
        request.source = CaImportRequest::Source::Folder;
        request.folder = absolute(folderBox);
        if (request.folder.isEmpty())
            missing = QStringLiteral("Choose the folder of the CA.");
    }
    if (!missing.isEmpty()) {
        // One message says what the way lacks, and no request is made.
        m_toolkit.messageBox(missing, MsgBox::Information, title);
        return std::nullopt;
    }
    // The password is taken as typed, spaces included, and may be empty; the chain file is
    // optional and stays empty when its box is.
    request.keyPassword = passwordBox->text();
    request.chainFile = absolute(chainBox);
    return request;
}

void ImportCaDialog::import()
{
    const std::optional<CaImportRequest> chosenRequest = request();
    if (!chosenRequest)
        return;
    // The window goes first, so that the main window is back for the import's message.
    close();
    // The object still exists here, because deletion on close happens later through the event
    // loop; handlers get closed before chosen.
    emit chosen(*chosenRequest);
}

void ImportCaDialog::closeEvent(QCloseEvent* event)
{
    // Every close is accepted, so closed tells the opener the window is gone, whether it was
    // closed by Cancel or by Import.
    event->accept();
    emit closed();
}
