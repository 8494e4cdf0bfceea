// The main window's File menu item "Trust this CA on this computer...": the CA's anchor put into the
// trust stores of this computer, or taken out of them again.
#include "core/CertificateAuthority.h"
#include "gui/MainWindow.h"
#include "gui/Toolkit.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace
{

// The tessaro-cli that root runs for the stores only root changes: the one installed beside this
// program, or the one of the same build.
QString commandLineProgram()
{
    // The first candidate that is an executable file wins, looking beside this program before its
    // cli subfolder; when neither is one, the bare name is returned.
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         { folder + QStringLiteral("/tessaro-cli"), folder + QStringLiteral("/cli/tessaro-cli") }) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStringLiteral("tessaro-cli");
}

// Upper-cases only the first character; an empty text is returned unchanged.
QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

void MainWindow::trustCa()
{
    TrustStores::Request request;
    request.program = commandLineProgram();
    // A refusal, or an empty store list, ends the handler before anything is asked.
    const TrustStores::Survey survey = m_ca.trustSurvey(request);
    if (survey.refusal) {
        showOutcome(*survey.refusal);
        return;
    }
    if (survey.stores.isEmpty()) {
        m_toolkit.messageBox(QStringLiteral("No trust store was found on this computer."), MsgBox::Information);
        return;
    }
    QStringList lines;
    bool missing = false;
    bool tessaros = false;
    for (const TrustStores::StoreStatus& store : survey.stores) {
        const std::optional<TrustStore::State> state = store.state;
        lines << QStringLiteral("%1: %2").arg(capitalized(TrustStore::describe(store.store)),
                                              state ? TrustStore::stateText(*state) : QStringLiteral("cannot be read"));
        // An unreadable store counts as missing the anchor, so Install is still offered for it. An
        // Outdated store sets both flags.
        missing = missing || !state || *state == TrustStore::State::Absent || *state == TrustStore::State::Outdated;
        tessaros
            = tessaros || (state && (*state == TrustStore::State::Installed || *state == TrustStore::State::Outdated));
    }
    // With anchorName My Root and rootAbove set, the anchor reads: the root certificate "My Root"
    // above this CA.
    const QString named = survey.anchorName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(survey.anchorName);
    const QString anchor = survey.rootAbove ? QStringLiteral("the root certificate%1 above this CA").arg(named)
                                            : QStringLiteral("the CA certificate%1").arg(named);
    const QString stores = lines.join(QLatin1Char('\n'));
    // Reached only when every store was read and none is Absent, Outdated or Installed.
    if (!missing && !tessaros) {
        m_toolkit.messageBox(
            QStringLiteral("Every store found trusts %1 already, put there by someone else:\n\n%2").arg(anchor, stores),
            MsgBox::Information, QStringLiteral("Trust this CA"));
        return;
    }
    // Installing is offered first. If the user answers No, and Tessaro put the anchor in some
    // store, removal is offered next. An Outdated store therefore leads to the removal question
    // when the update is declined.
    if (missing
        && m_toolkit.messageBox(
               QStringLiteral("Trust %1 on this computer?\n\n%2\n\nYes puts it into every store where it is missing.")
                   .arg(anchor, stores),
               MsgBox::YesNo + MsgBox::Question, QStringLiteral("Trust this CA"))
            == MsgBox::Yes) {
        showOutcome(m_ca.changeTrust(TrustStores::Action::Install, request).outcome());
        return;
    }
    if (tessaros
        && m_toolkit.messageBox(
               QStringLiteral("Remove %1 from the stores where Tessaro put it?\n\n%2").arg(anchor, stores),
               MsgBox::YesNo + MsgBox::Question, QStringLiteral("Trust this CA"))
            == MsgBox::Yes)
        showOutcome(m_ca.changeTrust(TrustStores::Action::Uninstall, request).outcome());
}
