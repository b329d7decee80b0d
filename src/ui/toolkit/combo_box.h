// The record picker of the inspector: an editable combo box that lists a library's contacts or
// categories by title, narrows the list to what the user typed, completes the typed prefix from
// the titles, and at the end of the edit hands the text to its action or links (making it when
// needed) the record of that title. Main thread.
#pragma once

#include "browse/record_picker.h"
#include "store/object_array_model.h"

#include <QComboBox>
#include <QPointer>

#include <functional>

class BaseSchema;
class DocumentSchema;

class ZRComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ZRComboBox(QWidget* parent = nullptr);
    ~ZRComboBox() override;

    /// The records offered (a library's contacts or categories); none offers nothing.
    void setArrayController(ObjectArrayModel* controller);
    ObjectArrayModel* arrayController() const { return m_arrayController; }
    /// The key of the shown attribute.
    QString titleName() const { return QStringLiteral("title"); }

    /// Binds the picker to the document's link at `keyPath` ("qvContact", "qvCategory"), or to
    /// nothing: shows it now and whenever it or the linked record's title changes. Rebinding lets
    /// go of the earlier document first, ending an edit in progress for it.
    void setRepresentedObject(DocumentSchema* document, const QString& keyPath);
    DocumentSchema* representedObject() const { return m_document; }
    QString keyPath() const { return m_keyPath; }

    /// What ending an edit does instead of linking a record itself; the picker is handed over.
    void setAction(std::function<void(ZRComboBox*)> action) { m_action = std::move(action); }

    /// Shows the title of the linked record (empty for none).
    void updateValue();
    /// The records listed for what the user has typed.
    QList<BaseSchema*> comboBoxContents() const;
    const ZRComboCompletion& completion() const { return m_completion; }
    /// Ends an edit with `text`: the action when there is one, else the link of that title.
    void createObject(const QString& text);
    /// Lists the records as they are now (others may have come since the last keystroke).
    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addObservers();
    void removeObservers();
    QList<BaseSchema*> records() const;
    void handleTextEdited(const QString& text);
    void endEditing();
    void reloadData();

    QPointer<ObjectArrayModel> m_arrayController;
    DocumentSchema* m_document = nullptr;
    QString m_keyPath;
    std::function<void(ZRComboBox*)> m_action;
    ZRComboCompletion m_completion;
    QMetaObject::Connection m_changes;
    bool m_edited = false;
    bool m_deleting = false;
};
