# Qt's and the standard library's headers that most sources read, precompiled once per library and once
# for each kind of test suite when TESSARO_PCH is on (the test build): parsing them again in every file
# is most of the time a Debug build with the sanitizers spends compiling.
set(TESSARO_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QMap> <QObject> <QProcess> <QRegularExpression> <QString> <QStringList> <QTimer>
  <functional> <memory> <optional> <vector>)
set(TESSARO_PCH_GUI ${TESSARO_PCH_CORE}
  <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMessageBox> <QPushButton>
  <QVBoxLayout> <QWidget>)
set(TESSARO_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

# tessaro_precompile(TARGET HEADERS...): TARGET's sources read HEADERS precompiled.
function(tessaro_precompile target)
  if(TESSARO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
