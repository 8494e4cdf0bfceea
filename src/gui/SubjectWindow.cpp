/*
 * Implements the shared base of the data windows. The constructor lays out the form, showLoaded
 * runs the subclass's load before anything is shown, and loadSubject reads a configuration file
 * into the session's table and the subject boxes. closeEvent refuses to close while the CA is busy
 * and otherwise emits closed, after which WA_DeleteOnClose frees the window.
 */
#include "gui/SubjectWindow.h"

#include "core/CertificateAuthority.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/config/ConfLoad.h"
#include "core/config/KeyTypes.h"
#include "gui/SubjectForm.h"
#include "gui/Toolkit.h"
#include "ui_SubjectForm.h"

#include <QCloseEvent>

SubjectWindow::SubjectWindow(CertificateAuthority& ca, Toolkit& toolkit, const QString& name)
    : QWidget(nullptr, Qt::Window)
    , m_ca(ca)
    , m_toolkit(toolkit)
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui = SubjectForm::setUp(this);
}

SubjectWindow::~SubjectWindow() = default;

bool SubjectWindow::showLoaded(SubjectWindow* window, const std::function<void()>& applyOpening)
{
    // A failed load deletes the window before it was ever shown, so closed is never emitted and
    // the caller must not use the pointer afterwards.
    if (!window->load()) {
        delete window;
        return false;
    }
    applyOpening();
    window->show();
    window->activateWindow();
    return true;
}

bool SubjectWindow::filled(const std::function<void()>& fill)
{
    try {
        fill();
        return true;
    } catch (const Failure& failure) {
        m_toolkit.messageBox(failure.description());
        return false;
    }
}

SubjectFields SubjectWindow::loadSubject(const QString& confFile, SubjectFields fields)
{
    // fields arrives by value with what the boxes showed. ConfLoad replaces the values the file
    // holds, and the result is written back to the boxes and returned.
    ConfLoad::load(m_ca.session().confTable, confFile, fields);
    SubjectForm::SubjectBoxes(*m_ui).show(fields);
    SubjectForm::showKeyType(m_ui->keyTypeBox, KeyTypes::shown(confFile));
    return fields;
}

SubjectFields SubjectWindow::subject() const
{
    return SubjectForm::SubjectBoxes(*m_ui).read();
}

void SubjectWindow::exit()
{
    close();
}

void SubjectWindow::closeEvent(QCloseEvent* event)
{
    // A busy CA means a run is pending, so the close is ignored and closed is not emitted.
    if (m_ca.isBusy()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}
