/*
 * Builds the main window on a synthetic CA's folder with its session prepared as start-up would
 * prepare it, and checks the message boxes the scripted toolkit recorded. The window is built with
 * the toolkit and session, which the struct declares before it.
 */
#include "BenchWindow.h"

#include "SyntheticCa.h"

BenchWindow::BenchWindow(const SyntheticCa& ca)
    : session(ca.folder().root())
    , main(toolkit, session)
{
    session.openSslProgram = systemOpenSsl();
    session.caPassword = SyntheticCa::password();
    // As the program's start-up sets them (gui/Startup.cpp).
    session.face = QStringLiteral("window");
    session.lateFlush = Session::LateFlush::OnThread;
    main.resize(900, 700);
    main.reloadCertificateList();
    main.show();
}

void BenchWindow::expectMessage(const QString& text) const
{
    // An unanswered box is reported before the text is compared, so the fatal message names it.
    if (!toolkit.unscripted().isEmpty())
        qFatal("a box went unanswered: %s", qPrintable(toolkit.unscripted().constFirst().text));
    const ScriptedToolkit::Box last = toolkit.last();
    if (last.text != text)
        qFatal("expected the message \"%s\", got \"%s\" (%s)", qPrintable(text), qPrintable(last.text),
            qPrintable(last.details));
}
