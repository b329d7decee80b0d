// The creation form of a new library: the default currency and the tax rates it starts with,
// shown below the file browser of the save panel. It edits a StateCreate and stores nothing.
#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QToolButton;
class StateCreate;
class ZRFlowLayout;

class QvLibraryCreateView : public QWidget {
    Q_OBJECT
public:
    /// `state` must outlive the view.
    explicit QvLibraryCreateView(StateCreate* state, QWidget* parent = nullptr);

    StateCreate* state() const { return m_state; }
    /// The field in which a new rate is typed.
    QLineEdit* newTaxRateField() const { return m_newTaxRate; }
    QComboBox* currencyPicker() const { return m_currency; }
    QToolButton* addButton() const { return m_add; }
    /// The texts the chips show, in order ("7 %" with a thin space).
    QStringList chipTexts() const;

public Q_SLOTS:
    /// Adds the typed rate when it parses; otherwise the text stays.
    void addTaxRate();
    void removeTaxRate(const QString& key);

private:
    void rebuildChips();

    StateCreate* m_state;
    QComboBox* m_currency = nullptr;
    QWidget* m_ratesBox = nullptr;
    ZRFlowLayout* m_ratesLayout = nullptr;
    QLineEdit* m_newTaxRate = nullptr;
    QToolButton* m_add = nullptr;
    QList<QPointer<QWidget>> m_chips;
};

/// The save panel of a new library with the creation form; non-native so the form can sit in it.
/// It starts in the Documents folder (Downloads with "Debug"; home when that folder is missing), proposes "Quorvel
/// Space Library" and adds the ".quorvel" extension. Owned by the caller.
class QFileDialog;
QFileDialog* zrMakeCreateLibraryPanel(StateCreate* state, QWidget* parent = nullptr);
/// The chosen package path of a confirmed panel, with the extension; empty when there is none.
QString zrCreateLibraryPanelPath(QFileDialog* panel);
