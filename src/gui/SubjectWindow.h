#pragma once

#include "core/config/SubjectFields.h"

#include <QWidget>

#include <functional>
#include <memory>

class CertificateAuthority;
class Toolkit;
namespace Ui {
class SubjectForm;
}

// What the two data windows (CaDataDialog, CertificateDataDialog) share: the one form
// (SubjectForm.ui) laid out on the window, the subject and key type loaded from a configuration
// file, and the window's life: made anew at every opening and deleted when closed, a close refused
// while an OpenSSL run is pending, and a signal once it closed, so that the window that opened it
// comes back.
class SubjectWindow : public QWidget {
    Q_OBJECT
public:
    ~SubjectWindow() override;

    // Fills the boxes from the window's configuration file; false (after showing the failure) when
    // that fails.
    virtual bool load() = 0;
    // "Exit": closes the window.
    void exit();

signals:
    // The window closed.
    void closed();

protected:
    // The window named `name` (its objectName), laid out with the form.
    SubjectWindow(CertificateAuthority& ca, Toolkit& toolkit, const QString& name);

    // Loads `window` and shows it once `applyOpening` has set it up for its opening; when loading
    // fails the window is deleted and false returned.
    static bool showLoaded(SubjectWindow* window, const std::function<void()>& applyOpening);
    // Runs `fill`; false after showing the failure (Failure) it ended with.
    bool filled(const std::function<void()>& fill);
    // The subject boxes and the key type box from `confFile`, loaded into the session's table;
    // `fields` hold what the boxes show, which the file's values replace. Fails (Failure).
    SubjectFields loadSubject(const QString& confFile, SubjectFields fields);
    // The subject typed.
    SubjectFields subject() const;

    // A close is refused while an OpenSSL run is pending.
    void closeEvent(QCloseEvent* event) override;

    std::unique_ptr<Ui::SubjectForm> m_ui;
    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
};
