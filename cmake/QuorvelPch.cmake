# Precompiled headers: the Qt and standard headers most files include, parsed once instead of once
# per file. Two sets, each made by the first target that asks for it and reused by the others
# (making one costs several times what parsing its headers in one file does): the UI-free layers,
# and the widget layer with the app. A set is valid only where the compile flags and macros match,
# which the tests' (each with its own build folder in a macro) never do: each test executable makes
# its own (OWN).
set(QUORVEL_PCH_CORE
  <algorithm> <cmath> <functional> <limits> <memory> <mutex> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QMap> <QMetaType> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList>
  <QTimer> <QUrl> <QVariant> <QVariantMap>)
set(QUORVEL_PCH_WIDGETS
  <QColor> <QFont> <QImage> <QPainter> <QPixmap> <QRectF>
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QFileDialog> <QHBoxLayout> <QKeyEvent> <QLabel>
  <QLineEdit> <QMenu> <QMessageBox> <QPushButton> <QScrollArea> <QSettings> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(QUORVEL_PCH_TEST <gtest/gtest.h> <QTemporaryDir> "${PROJECT_SOURCE_DIR}/tests/qt_printers.h")

# quorvel_precompile(TARGET SET [OWN]): SET is core, widgets, test or widget_test.
function(quorvel_precompile target set)
  cmake_parse_arguments(ARG "OWN" "" "" ${ARGN})
  get_property(owner GLOBAL PROPERTY QUORVEL_PCH_OWNER_${set})
  if(owner AND NOT ARG_OWN)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  if(NOT ARG_OWN)
    set_property(GLOBAL PROPERTY QUORVEL_PCH_OWNER_${set} ${target})
  endif()
  if(set STREQUAL "core")
    set(headers ${QUORVEL_PCH_CORE})
  elseif(set STREQUAL "widgets")
    set(headers ${QUORVEL_PCH_CORE} ${QUORVEL_PCH_WIDGETS})
  elseif(set STREQUAL "test")
    set(headers ${QUORVEL_PCH_CORE} ${QUORVEL_PCH_TEST})
  elseif(set STREQUAL "widget_test")
    set(headers ${QUORVEL_PCH_CORE} ${QUORVEL_PCH_WIDGETS} <QSignalSpy> <QTest> ${QUORVEL_PCH_TEST})
  else()
    message(FATAL_ERROR "quorvel_precompile: no header set ${set}")
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
