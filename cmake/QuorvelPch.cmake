# Precompiled headers: the Qt and standard headers most files of a target include, parsed once per
# target instead of once per file. The lists hold only headers of the modules the target links.
set(QUORVEL_PCH_CORE
  <algorithm> <cmath> <functional> <limits> <memory> <mutex> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QMap> <QMetaType> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList>
  <QTimer> <QUrl> <QVariant> <QVariantMap>)
set(QUORVEL_PCH_GUI <QColor> <QFont> <QImage> <QPainter> <QPixmap> <QRectF>)
set(QUORVEL_PCH_WIDGETS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QFileDialog> <QHBoxLayout> <QKeyEvent> <QLabel>
  <QLineEdit> <QMenu> <QMessageBox> <QPushButton> <QScrollArea> <QSettings> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(QUORVEL_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir>)
set(QUORVEL_PCH_QTTEST <QSignalSpy> <QTest>)

# quorvel_precompile(TARGET [GUI] [WIDGETS] [TEST] [QTTEST] [EXTRA header ...])
function(quorvel_precompile target)
  cmake_parse_arguments(ARG "GUI;WIDGETS;TEST;QTTEST" "" "EXTRA" ${ARGN})
  set(headers ${QUORVEL_PCH_CORE})
  if(ARG_GUI OR ARG_WIDGETS)
    list(APPEND headers ${QUORVEL_PCH_GUI})
  endif()
  if(ARG_WIDGETS)
    list(APPEND headers ${QUORVEL_PCH_WIDGETS})
  endif()
  if(ARG_TEST)
    list(APPEND headers ${QUORVEL_PCH_TEST})
  endif()
  if(ARG_QTTEST)
    list(APPEND headers ${QUORVEL_PCH_QTTEST})
  endif()
  list(APPEND headers ${ARG_EXTRA})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The modules a target links, as quorvel_precompile's switches.
function(quorvel_pch_switches out)
  set(switches)
  if("Qt6::Gui" IN_LIST ARGN)
    list(APPEND switches GUI)
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    list(APPEND switches WIDGETS)
  endif()
  if("Qt6::Test" IN_LIST ARGN)
    list(APPEND switches QTTEST)
  endif()
  set(${out} ${switches} PARENT_SCOPE)
endfunction()
